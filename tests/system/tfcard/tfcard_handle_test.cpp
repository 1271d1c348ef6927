// The TF card service with card images in the host's card slot: card events,
// the mount-table check, the read-only remount rule, format and the size.
#include "tfcard_handle.h"

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "card_slot.h"
#include "wait_until.h"
#include "temp_root.h"
#include "utils_log.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class TfcardTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 22);
    std::snprintf(path_, sizeof path_, "%s", CardSlot::kMountPoint);
  }
  void TearDown() override {
    tfcard_handle_stop();
    utils_log_uninit();
  }
  // Starts the service and waits for its event socket.
  void start() {
    ASSERT_EQ(tfcard_handle_init(path_), 0);
    ASSERT_EQ(tfcard_handle_start(), 0);
    ASSERT_TRUE(wait_until([&] { return root.exists("/var/run/uevent.sock"); }, 5s));
  }
  bool state_is(int s, std::chrono::milliseconds limit = 5s) {
    return wait_until([&] { return is_card_mount() == s; }, limit);
  }
  std::string log() const { return root.read("/tmp/system.log"); }
  std::string calls() const { return root.read("/var/log/standins.log"); }
  int count(const std::string &text, const std::string &needle) const {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  std::string mounts() const { return root.read("/proc/mounts"); }

  char path_[128] = {};
  CardSlot slot_{root};
};

TEST_F(TfcardTest, SelfCheckAtInit) {
  struct Case {
    const char *insert;  // nullptr: no card
    int state;
  } cases[] = {{nullptr, 0}, {"--no-mount", 1}, {"", 2}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.insert == nullptr ? "no card" : c.insert);
    if (c.insert != nullptr) {
      ASSERT_TRUE(slot_.insert(c.insert));
    }
    ASSERT_EQ(tfcard_handle_init(path_), 0);
    EXPECT_EQ(is_card_mount(), c.state);
    if (c.insert != nullptr) {
      ASSERT_TRUE(slot_.remove());
    }
  }
  EXPECT_EQ(tfcard_handle_init(nullptr), -1);
}

TEST_F(TfcardTest, InsertAndRemoveEvents) {
  start();
  EXPECT_EQ(is_card_mount(), 0);
  ASSERT_TRUE(slot_.insert());
  ASSERT_TRUE(state_is(2));
  ASSERT_TRUE(slot_.remove());
  // The remove event takes the state to 0 by itself, without a mount check.
  EXPECT_TRUE(state_is(0, 3s));
  // A card pulled out while mounted leaves a stale mount entry behind: the
  // event still reports it gone.
  ASSERT_TRUE(slot_.insert());
  ASSERT_TRUE(state_is(2));
  ASSERT_TRUE(slot_.remove("--keep-mount"));
  EXPECT_TRUE(state_is(0, 3s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(is_card_mount(), 0);
}

TEST_F(TfcardTest, ReadOnlyCardIsRemountedReadWrite) {
  start();
  ASSERT_TRUE(slot_.insert("--ro"));
  EXPECT_TRUE(state_is(2));
  EXPECT_EQ(count(calls(), std::string("mount -o rw,remount ") + CardSlot::kMountPoint), 1);
  EXPECT_THAT(mounts(), HasSubstr(std::string(" ") + CardSlot::kMountPoint + " vfat rw,"));
  EXPECT_THAT(log(), HasSubstr("]sd card read only, remount!"));
}

// A locked card stays read-only: four remounts after a card event, then the
// checks stop until the next one. (An inserted card sends two events, one for
// the card and one for its partition, and checks may run between the two.)
TEST_F(TfcardTest, LockedCardIsRemountedFourTimesPerCardEvent) {
  start();
  const std::string remount = std::string("mount -o rw,remount ") + CardSlot::kMountPoint;
  const auto remounts = [&] { return count(calls(), remount); };
  // Waits until no remount came for a second; the count then.
  const auto settled = [&] {
    int n = remounts();
    for (;;) {
      std::this_thread::sleep_for(1s);
      if (remounts() == n) return n;
      n = remounts();
    }
  };
  ASSERT_TRUE(slot_.insert("--locked"));
  ASSERT_TRUE(wait_until([&] { return remounts() >= 4; }, 5s));
  const int first = settled();
  EXPECT_GE(first, 4);
  EXPECT_LE(first, 8);
  EXPECT_EQ(is_card_mount(), 1);
  ASSERT_TRUE(slot_.remove());
  ASSERT_TRUE(slot_.insert("--locked"));
  ASSERT_TRUE(wait_until([&] { return remounts() >= first + 4; }, 5s));
  EXPECT_LE(settled(), first + 8);
}

TEST_F(TfcardTest, SizeOfTheCard) {
  uint64_t total = 1, free_mb = 1;
  ASSERT_EQ(tfcard_handle_init(path_), 0);
  EXPECT_EQ(tfcard_info_get(&total, &free_mb), -1);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free_mb, 0u);
  EXPECT_THAT(log(), HasSubstr("]sd card is not insert !"));

  ASSERT_TRUE(slot_.insert());
  ASSERT_EQ(tfcard_handle_self_check(), 0);
  ASSERT_EQ(tfcard_info_get(&total, &free_mb), 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_mb, total);
  EXPECT_THAT(log(), HasSubstr("]total_size:"));
}

// A card in the slot but not mounted: the mount point is a folder of the
// flash, whose size is not the card's.
TEST_F(TfcardTest, SizeOfACardThatIsNotMountedIsNotReported) {
  root.write(std::string(CardSlot::kMountPoint) + "/.keep", "");
  ASSERT_TRUE(slot_.insert("--no-mount"));
  ASSERT_EQ(tfcard_handle_init(path_), 0);
  ASSERT_EQ(is_card_mount(), 1);
  uint64_t total = 1, free_mb = 1;
  EXPECT_EQ(tfcard_info_get(&total, &free_mb), -1);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free_mb, 0u);
  EXPECT_THAT(log(), HasSubstr("]sd card is not mounted !"));
  EXPECT_THAT(log(), Not(HasSubstr("]total_size:")));
}

TEST_F(TfcardTest, FormatWithoutACardFails) {
  ASSERT_EQ(tfcard_handle_init(path_), 0);
  EXPECT_EQ(tfcard_do_format(), -1);
  EXPECT_THAT(log(), HasSubstr("]no sd dev"));
  EXPECT_THAT(calls(), Not(HasSubstr("mkdosfs")));
}

// A mounted card is unmounted, formatted and mounted again: its files are gone.
TEST_F(TfcardTest, FormatOfAMountedCard) {
  ASSERT_TRUE(slot_.insert());
  root.write(std::string(CardSlot::kMountPoint) + "/old.mp4", "video");
  ASSERT_EQ(tfcard_handle_init(path_), 0);
  ASSERT_EQ(is_card_mount(), 2);
  EXPECT_EQ(tfcard_do_format(), 0);
  EXPECT_EQ(is_card_mount(), 2);
  const std::string mp = CardSlot::kMountPoint;
  EXPECT_THAT(calls(), HasSubstr("fuser -m " + mp + "\numount -l " + mp + "\nmkdosfs -F 32 /dev/mmcblk0p1\n"
                                 "mount -t auto /dev/mmcblk0p1 " + mp + "\n"));
  EXPECT_FALSE(root.exists(mp + "/old.mp4"));
  EXPECT_EQ(root.read("/proc/sys/vm/drop_caches"), "3\n");
  for (const char *line : {"]sd umount success", "]sd format /dev/mmcblk0p1", "]sd mount success", "]sd_card format end"})
    EXPECT_THAT(log(), HasSubstr(line));
  // Files written now stay on the card.
  root.write(mp + "/new.mp4", "video");
  ASSERT_TRUE(slot_.remove());
  ASSERT_TRUE(slot_.insert());
  EXPECT_EQ(root.read(mp + "/new.mp4"), "video");
}

TEST_F(TfcardTest, FormatOfAnUnmountedCardSkipsTheUnmount) {
  ASSERT_TRUE(slot_.insert());
  const std::string mp = CardSlot::kMountPoint;
  root.write(mp + "/old.mp4", "video");
  ASSERT_TRUE(slot_.remove());
  ASSERT_TRUE(slot_.insert("--no-mount"));
  ASSERT_EQ(tfcard_handle_init(path_), 0);
  ASSERT_EQ(is_card_mount(), 1);
  const size_t before = calls().size();
  EXPECT_EQ(tfcard_do_format(), 0);
  EXPECT_EQ(is_card_mount(), 2);
  EXPECT_EQ(calls().substr(before), "sync\nmkdosfs -F 32 /dev/mmcblk0p1\nmount -t auto /dev/mmcblk0p1 " + mp + "\n");
  EXPECT_FALSE(root.exists(mp + "/old.mp4"));
}

// A card without a FAT file system is reported clearly; formatting repairs it.
TEST_F(TfcardTest, CardWithoutAFileSystem) {
  start();
  ASSERT_TRUE(slot_.insert("--blank"));
  ASSERT_TRUE(wait_until([&] { return log().find("holds no FAT file system") != std::string::npos; }, 5s));
  EXPECT_EQ(is_card_mount(), 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count(log(), "holds no FAT file system"), 1);  // once per card
  EXPECT_EQ(tfcard_do_format(), 0);
  EXPECT_EQ(is_card_mount(), 2);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(is_card_mount(), 2);
}

// The mount point reaches every program as one argument: blanks and shell
// characters in the setting neither split it nor run anything.
TEST_F(TfcardTest, MountPointWithShellCharacters) {
  const std::string mp = "/mnt/my card;touch /tmp/pwned $(touch /tmp/pwned2)";
  std::snprintf(path_, sizeof path_, "%s", mp.c_str());
  ASSERT_TRUE(slot_.insert("--ro --at '" + mp + "'"));
  start();
  ASSERT_TRUE(state_is(2));
  EXPECT_THAT(mounts(), HasSubstr("/mnt/my\\040card;touch\\040/tmp/pwned\\040$(touch\\040/tmp/pwned2) vfat rw,"));
  root.write(mp + "/old.mp4", "video");
  EXPECT_EQ(tfcard_do_format(), 0);
  EXPECT_EQ(is_card_mount(), 2);
  EXPECT_FALSE(root.exists(mp + "/old.mp4"));
  EXPECT_FALSE(root.exists("/tmp/pwned"));
  EXPECT_FALSE(root.exists("/tmp/pwned2"));
}

}  // namespace
}  // namespace camd::test
