// The detection kits of the media stand-in: the scripted persons of the scene
// file, the person kit finding them in the picture, and the motion kit on an
// analysis channel comparing real consecutive pictures.
#include <gtest/gtest.h>
#include <imp/imp_ivs.h>
#include <imp/imp_ivs_move.h>
#include <imp/imp_ivs_persondet.h>

#include <chrono>
#include <set>

#include "frame.h"
#include "media_rig.h"
#include "person_scene.h"
#include "test_picture.h"

namespace imp_test {
namespace {

using imp_host::PersonBox;

TEST(PersonScene, LinesAreParsedOrRefused) {
  struct Case {
    const char *line;
    bool good;
  };
  const Case cases[] = {
      {"person = 120 300 8 200,600 1700,600", true},
      {"person = 80 200 5 100,100 900,100 900,500", true},
      {"person = 80 200 5 640,360", true},
      {"person = 80 200 5", false},          // no path
      {"person = 80 200 0 1,1 2,2", false},  // no walking time
      {"person = 1 200 5 1,1", false},       // too narrow to draw
      {"person = 80 200 5 1;1", false},      // not a point
      {"person = 80 200 5 1,1x", false},
      {"walker = 80 200 5 1,1", false},  // unknown key
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    int errors = -1;
    const auto persons = imp_host::parse_person_scene(std::string("# scene\n") + c.line + "\n", &errors);
    EXPECT_EQ(persons.size(), c.good ? 1u : 0u);
    EXPECT_EQ(errors, c.good ? 0 : 1);
  }
}

// The box centre walks the path in the given time, then back.
TEST(PersonScene, PersonWalksThePathAndBack) {
  const auto persons = imp_host::parse_person_scene("person = 10 20 4 0,0 100,0 100,100\n");
  ASSERT_EQ(persons.size(), 1u);
  const imp_host::ScriptedPerson &p = persons[0];
  struct Case {
    double t;
    int cx, cy;
  };
  const Case cases[] = {{0, 0, 0}, {1, 50, 0}, {2, 100, 0}, {3, 100, 50}, {4, 100, 100}, {6, 100, 0}, {8, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    const PersonBox b = p.at(c.t);
    EXPECT_EQ(b.x0, c.cx - 5);
    EXPECT_EQ(b.y0, c.cy - 10);
    EXPECT_EQ(b.x1 - b.x0 + 1, 10);
    EXPECT_EQ(b.y1 - b.y0 + 1, 20);
  }
}

// A picture of the synthetic sensor (1920 x 1080) rendered at w x h.
std::shared_ptr<imp_host::Frame> picture(int w, int h, const std::vector<PersonBox> &persons, bool grey = false,
                                         uint32_t number = 7) {
  imp_host::PictureSettings s;
  s.sensor_width = 1920;
  s.sensor_height = 1080;
  s.grey = grey;
  s.persons = persons;
  auto f = std::make_shared<imp_host::Frame>(w, h);
  imp_host::render_test_picture(s, number, "12:00:00", *f);
  return f;
}

class PersonKit : public ::testing::Test {
 protected:
  PersonKit() {
    IVSPersonParam p{};
    p.width = 640;
    p.height = 360;
    kit = PersonDetInterfaceInit(&p);
  }
  ~PersonKit() override { PersonDetInterfaceExit(kit); }
  // The boxes the kit finds in f.
  std::vector<IVSPersonBox> find(imp_host::Frame &f) {
    IMPFrameInfo i = imp_host::frame_info(f);
    void *out = nullptr;
    EXPECT_EQ(kit->preProcessSync(kit, &i), 0);
    EXPECT_EQ(kit->processAsync(kit, &i), 0);
    EXPECT_EQ(kit->getResult(kit, &out), 0);
    const auto *r = static_cast<const IVSPersonResult *>(out);
    std::vector<IVSPersonBox> boxes(r->box, r->box + r->count);
    EXPECT_EQ(kit->releaseResult(kit, &out), 0);
    return boxes;
  }
  IMPIVSInterface *kit = nullptr;
};

// Persons anywhere in the picture (on each quadrant colour, on the band) are
// found where they are drawn, largest first, with a confidence.
TEST_F(PersonKit, FindsDrawnPersonsWhereTheyStand) {
  ASSERT_NE(kit, nullptr);
  ASSERT_EQ(kit->init(kit), 0);
  // Sensor boxes; at 640 x 360 every sensor pixel is a third.
  const std::vector<PersonBox> persons = {
      {120, 90, 239, 389}, {1500, 120, 1589, 299}, {300, 700, 359, 899}, {1500, 690, 1619, 989}, {900, 480, 959, 599}};
  auto f = picture(640, 360, persons);
  const std::vector<IVSPersonBox> boxes = find(*f);
  ASSERT_EQ(boxes.size(), persons.size());
  for (size_t i = 1; i < boxes.size(); ++i) {
    const auto area = [](const IVSPersonBox &b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
    EXPECT_GE(area(boxes[i - 1]), area(boxes[i]));
  }
  for (const PersonBox &p : persons) {
    SCOPED_TRACE(p.x0);
    bool seen = false;
    for (const IVSPersonBox &b : boxes) {
      if (std::abs(b.x0 - p.x0 / 3) <= 2 && std::abs(b.y0 - p.y0 / 3) <= 2 && std::abs(b.x1 - p.x1 / 3) <= 2 &&
          std::abs(b.y1 - p.y1 / 3) <= 2) {
        seen = true;
        EXPECT_GT(b.confidence, 0.7f);
        EXPECT_LE(b.confidence, 1.0f);
      }
    }
    EXPECT_TRUE(seen);
  }
}

// Nobody in the picture, or a grey picture: no box.
TEST_F(PersonKit, FindsNobodyInAnEmptyOrGreyPicture) {
  ASSERT_EQ(kit->init(kit), 0);
  for (uint32_t n : {0u, 13u, 40u}) EXPECT_TRUE(find(*picture(640, 360, {}, false, n)).empty()) << n;
  EXPECT_TRUE(find(*picture(640, 360, {{120, 90, 239, 389}}, true)).empty());
}

// The kit refuses to work before its init and on a picture smaller than its
// size claims.
TEST_F(PersonKit, RefusesWithoutInitOrWithAShortPicture) {
  auto f = picture(64, 36, {});
  IMPFrameInfo i = imp_host::frame_info(*f);
  EXPECT_LT(kit->preProcessSync(kit, &i), 0);
  ASSERT_EQ(kit->init(kit), 0);
  i.size = 10;
  EXPECT_LT(kit->preProcessSync(kit, &i), 0);
  IVSPersonParam bad{};
  EXPECT_EQ(PersonDetInterfaceInit(&bad), nullptr);  // no picture size
}

// The motion kit on an analysis channel bound to a frame source, as the
// camera binds it, with a person walking in the top-left quadrant.
class MotionKit : public MediaRig {
 protected:
  static constexpr int kW = 320, kH = 180;
  bool start(const char *scene) {
    root.write("/etc/imp/persons.conf", scene);
    // An upright sensor (1920 x 1080): the picture shows the scene as drawn.
    root.write("/proc/jz/sinfo/info", "sensor :sc2335\n");
    sensor_w = 1920;
    sensor_h = 1080;
    if (!bring_up("sc2335")) return false;
    IMPFSChnAttr fs = fs_attr(kW, kH, sensor_w, sensor_h, 15);
    IMPCell src{DEV_ID_FS, 0, 0}, dst{DEV_ID_IVS, 0, 0};
    // A grid of 2 columns and 4 rows.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 2; ++c) rects.push_back({c * kW / 2, r * kH / 4, (c + 1) * kW / 2, (r + 1) * kH / 4});
    IVSMoveParam p{};
    p.sense = 3;
    // The smallest objects of the most sensitive setting: a walking person's
    // leading and trailing edges each count.
    p.min_w = 20;
    p.min_h = 50;
    p.rects = rects.data();
    p.rect_cnt = static_cast<int>(rects.size());
    p.cell_w = kW / 2;
    p.cell_h = kH / 4;
    p.width = kW;
    p.height = kH;
    kit = MoveInterfaceInit(&p);
    return kit != nullptr && IMP_FrameSource_CreateChn(0, &fs) == 0 && IMP_IVS_CreateGroup(0) == 0 &&
           IMP_System_Bind(&src, &dst) == 0 && IMP_IVS_CreateChn(0, kit) == 0 && IMP_IVS_RegisterChn(0, 0) == 0 &&
           IMP_IVS_StartRecvPic(0) == 0 && IMP_FrameSource_EnableChn(0) == 0;
  }
  void TearDown() override {
    IMP_IVS_StopRecvPic(0);
    IMP_IVS_UnRegisterChn(0);
    IMP_IVS_DestroyChn(0);
    DestroyMoveInterface(kit);
    MediaRig::TearDown();
  }
  // The cells (row * 2 + column) of `results` results, and how many had regions.
  std::set<int> cells(int results, int *with_regions) {
    std::set<int> out;
    *with_regions = 0;
    for (int i = 0; i < results; ++i) {
      if (IMP_IVS_PollingResult(0, 10000) != 0) break;
      void *r = nullptr;
      if (IMP_IVS_GetResult(0, &r) != 0) break;
      const auto *res = static_cast<const IVSMoveResult *>(r);
      *with_regions += res->count > 0;
      for (int k = 0; k < res->cell_count; ++k) out.insert(res->cells[k].row * 2 + res->cells[k].column);
      EXPECT_EQ(IMP_IVS_ReleaseResult(0, r), 0);
    }
    return out;
  }
  std::vector<IVSMoveRect> rects;
  IMPIVSInterface *kit = nullptr;
};

// The band across the middle (moving box, clock) moves in rows 1 and 2; the
// person moves only in the top-left cell of row 0; the top-right cell, with
// texture and noise only, never moves.
TEST_F(MotionKit, ReportsTheCellsWhereThePictureMoves) {
  // The person walks in the top-left quadrant above the band (y 472..607).
  ASSERT_TRUE(start("person = 160 220 2 150,150 700,150\n"));
  int with_regions = 0;
  const std::set<int> seen = cells(30, &with_regions);
  EXPECT_GT(with_regions, 0);
  EXPECT_TRUE(seen.count(0)) << "top-left";
  EXPECT_FALSE(seen.count(1)) << "top-right";
  EXPECT_FALSE(seen.count(7)) << "bottom-right";
}

// A channel that stops receiving ends a wait without a time-out.
TEST_F(MotionKit, StoppingTheChannelEndsAWaitingPoll) {
  ASSERT_TRUE(start(""));
  IMP_FrameSource_DisableChn(0);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    IMP_IVS_StopRecvPic(0);
  });
  // Either a picture was still waiting, or the stop ends the wait.
  if (IMP_IVS_PollingResult(0, -1) == 0) {
    void *r = nullptr;
    ASSERT_EQ(IMP_IVS_GetResult(0, &r), 0);
    IMP_IVS_ReleaseResult(0, r);
    EXPECT_NE(IMP_IVS_PollingResult(0, -1), 0);
  }
  stopper.join();
}

}  // namespace
}  // namespace imp_test
