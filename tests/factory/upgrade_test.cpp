// The firmware receiver: assembly of an image from its packets, and the
// server on TCP 3000 with the flash stand-ins of the device root.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "factory_rig.h"
#include "flashenv.h"
#include "temp_root.h"
#include "upgrade.h"
#include "upgrade_packet.h"
#include "upload_client.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using camd::test::RootTest;
using factory_client::upload_options;

std::vector<uint8_t> pattern(int size, int seed = 1) {
  std::vector<uint8_t> v(static_cast<size_t>(size));
  // Seed 1 gives 1, 8, 15 and so on modulo 256. The sequence repeats only after 256 bytes, and
  // 1000 is no multiple of that, so neighbouring 1000-byte packets differ.
  for (int i = 0; i < size; i++) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

// ---- assembly ----

struct packet {
  int32_t sequence;
  int32_t total;
  // Passed to take() as it stands, so a row can also give zero or a negative length.
  int len;
  // The result that take() must return for this very packet, not for the whole transfer.
  upgrade_take expected;
};

struct assembly_case {
  const char *name;
  std::vector<packet> packets;
  int32_t received;  // bytes held at the end
};

constexpr int32_t kLast = UPGRADE_SEQ_LAST;
using T = upgrade_take;

// In the short row 10 + 10 + 5 = 25 of 30 bytes arrive, so the last packet ends in lost and
// nothing is held. In the row past the total, 10 + 10 would exceed 15 and is dropped, yet a last
// packet of 5 still completes the image.
const assembly_case kAssemblyCases[] = {
    {"whole image", {{0, 30, 10, T::taken}, {1, 30, 10, T::taken}, {kLast, 30, 10, T::complete}}, 30},
    {"a repeated middle packet is taken once",
     {{0, 30, 10, T::taken}, {1, 30, 10, T::taken}, {1, 30, 10, T::dropped}, {kLast, 30, 10, T::complete}},
     30},
    {"a short total frees the image", {{0, 30, 10, T::taken}, {1, 30, 10, T::taken}, {kLast, 30, 5, T::lost}}, 0},
    {"data past the total is dropped",
     {{0, 15, 10, T::taken}, {1, 15, 10, T::dropped}, {kLast, 15, 5, T::complete}},
     15},
    {"a last packet past the total is dropped", {{0, 15, 10, T::taken}, {kLast, 15, 10, T::dropped}}, 10},
    {"middle and last packets without a first are dropped", {{1, 30, 10, T::dropped}, {kLast, 30, 10, T::dropped}}, 0},
    {"another total than the first packet's is dropped",
     {{0, 20, 10, T::taken}, {1, 40, 10, T::dropped}, {kLast, 40, 10, T::dropped}},
     10},
    {"a first packet larger than its total is dropped", {{0, 5, 10, T::dropped}}, 0},
    {"a negative total is dropped", {{0, -30, 10, T::dropped}, {kLast, -30, 10, T::dropped}}, 0},
    {"a total beyond the largest image is dropped", {{0, UPGRADE_IMAGE_MAX + 1, 10, T::dropped}}, 0},
    {"empty or oversized data is dropped",
     {{0, 100000, 0, T::dropped}, {0, 100000, UPGRADE_DATA_MAX + 1, T::dropped}, {0, 100000, -4, T::dropped}},
     0},
    {"a new first packet starts over", {{0, 30, 10, T::taken}, {1, 30, 10, T::taken}, {0, 20, 10, T::taken}}, 10},
    {"a new transfer forgets the last middle packet",
     {{0, 30, 10, T::taken},
      {1, 30, 10, T::taken},
      {kLast, 30, 10, T::complete},
      {0, 30, 10, T::taken},
      {1, 30, 10, T::taken},
      {kLast, 30, 10, T::complete}},
     30},
};

TEST(UpgradeAssembly, PacketsAreTakenOnlyInsideTheImage) {
  for (const assembly_case &c : kAssemblyCases) {
    // One assembly for all packets of a row: the results depend on what the earlier packets left
    // in it.
    upgrade_assembly a;
    std::vector<uint8_t> expected;
    uint8_t seed = 0;
    for (const packet &p : c.packets) {
      UpgradePacketHead head{};
      head.total_size = p.total;
      head.sequence = p.sequence;
      head.packet_len = UPGRADE_HEAD_LEN + p.len;
      // At least one byte is allocated, so data() is valid for lengths of zero or less. The rising
      // fill value makes a packet that was wrongly kept or left out visible in the finished image.
      std::vector<uint8_t> data(static_cast<size_t>(p.len > 0 ? p.len : 1), ++seed);
      upgrade_take r = a.take(head, data.data(), p.len);
      EXPECT_EQ(r, p.expected) << c.name << ", sequence " << p.sequence;
      // A first packet that is taken starts a new image, so the bytes expected from the previous
      // one are forgotten.
      if (r == T::taken && p.sequence == 0) expected.clear();
      // Dropped and lost packets add nothing here, so the expected image holds only the accepted
      // data.
      if (r == T::taken || r == T::complete) expected.insert(expected.end(), data.begin(), data.end());
      if (r == T::complete) {
        ASSERT_NE(a.image, nullptr) << c.name;
        // Read after take() has returned complete: the finished image stays in the assembly for
        // the caller.
        EXPECT_EQ(std::vector<uint8_t>(a.image.get(), a.image.get() + a.total), expected) << c.name;
        expected.clear();
      }
    }
    // After a complete image the count still equals its size, 30 in the first row; after a lost
    // one it is back to 0.
    EXPECT_EQ(a.received, c.received) << c.name;
  }
}

// ---- the server ----

// Whether the receiver takes connections on the loopback address.
bool listening() {
  int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  // The connection only probes the port and sends nothing, so it is closed at once to let the
  // server move on.
  if (s >= 0) ::close(s);
  return s >= 0;
}

class UpgradeServerTest : public RootTest {
 protected:
  void SetUp() override {
    // The port number is fixed, so each test needs a network of its own to keep clear of other
    // users of that port.
    if (!factory_test::enter_private_net()) GTEST_SKIP() << "no network namespace";
    // Has to precede the start of the server, so that restarts and staging calls reach the
    // counters from the beginning.
    fake.install();
    facture_UpgradeInit();
    ASSERT_EQ(facture_UpgradeStart(), 1);
    // Start returns before it is certain that connections are taken, so the tests wait until one
    // succeeds.
    ASSERT_TRUE(camd::test::wait_until(listening, 10s));
  }
  // googletest calls this even after SetUp has skipped the test, so both calls can come without a
  // start before them.
  void TearDown() override {
    facture_UpgradeStop();
    facture_UpgradeExit();
  }
  factory_client::upload_result upload(const std::string &name, const std::vector<uint8_t> &image,
                                       upload_options opt = {}) {
    return factory_client::upload_image("127.0.0.1", FACTURE_UPGRADE_PORT, name, image, opt);
  }
  std::string flashenv(const char *key) {
    // Zeroed first, so that a read which stores nothing gives an empty string.
    char out[128] = {};
    vd_api_flashenv_read(key, out, sizeof out, 0);
    return out;
  }
  bool flash_touched() {
    std::string log = root.read("/var/log/standins.log");
    return log.find("flash_eraseall") != std::string::npos || log.find("flashcp") != std::string::npos;
  }
  std::vector<uint8_t> file(const char *path) {
    std::string s = root.read(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  // googletest builds a new fixture for each test, so the counters start afresh each time.
  factory_test::fake_modules fake;
};

// What a file name must lead to: the partition written and the environment key that receives the
// version.
struct target_case {
  const char *file_name;
  const char *partition;
  const char *key;
};

TEST_F(UpgradeServerTest, FlashImagesGoToTheirPartitionWithTheirVersionAndRestart) {
  const target_case cases[] = {
      {"V2.camera_rootfs.squashfs.img", "/dev/mtd3", "vsquashfs"},
      {"K7.uImage", "/dev/mtd2", "vkernel"},
      {"2024-01.u-boot-with-spl.bin", "/dev/mtd0", "vuboot"},
  };
  int reboots = 0;
  for (const target_case &c : cases) {
    // Packets 0, 1, 2 and 0xFFFF.
    std::vector<uint8_t> image = pattern(3 * 1000 + 321, reboots);
    upload_options opt;
    opt.packet_data = 1000;
    // Kept short because the answer is not checked here; the restart counted below marks the end
    // of the upgrade.
    opt.answer_wait = 1s;
    auto r = upload(c.file_name, image, opt);
    ASSERT_TRUE(r.sent) << c.file_name;
    ASSERT_TRUE(camd::test::wait_until([&] { return fake.reboots == reboots + 1; }, 20s)) << c.file_name;
    reboots++;
    EXPECT_EQ(file(FACTURE_UPGRADE_STAGING), image) << c.file_name;
    EXPECT_EQ(file(c.partition), image) << c.file_name;
    // The version is the text before the first dot: 2024-01.u-boot-with-spl.bin is stored as
    // vuboot:2024-01.
    std::string version(c.file_name, std::strchr(c.file_name, '.'));
    EXPECT_EQ(flashenv(c.key), std::string(c.key) + ":" + version);
    std::string log = root.read("/var/log/standins.log");
    EXPECT_NE(log.find(std::string("flash_eraseall ") + c.partition), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("flashcp /tmp/upgrade.bin ") + c.partition), std::string::npos) << log;
  }
  // Flash images never enter the system staging that application images are handed to.
  EXPECT_EQ(fake.upgrade_inits, 0);
}

TEST_F(UpgradeServerTest, AnApplicationImageIsHandedToTheSystemStaging) {
  std::vector<uint8_t> image = pattern(70000);
  auto r = upload("051.2.7.camd_upgrade.bin", image);
  EXPECT_EQ(r.answer, "upgrade successful");
  EXPECT_EQ(fake.upgrade_inits, 1);
  EXPECT_EQ(fake.upgrade_starts, 1);
  // The first dot ends the version, so further dots in the name do not keep it from being taken as
  // an application image.
  EXPECT_EQ(file("/mnt/npc/upgrade.bin"), image);
  EXPECT_FALSE(flash_touched());
}

TEST_F(UpgradeServerTest, AFailedStagingStepAnswersUpgradeFailed) {
  // Makes the first staging step fail; the start must then not be called and the staging file must
  // be gone.
  fake.upgrade_init_ret = -1;
  auto r = upload("051.camd_upgrade.bin", pattern(5000));
  EXPECT_EQ(r.answer, "upgrade failed");
  EXPECT_EQ(fake.upgrade_starts, 0);
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
}

TEST_F(UpgradeServerTest, AnUnknownImageIsRefusedWithoutTouchingTheFlash) {
  // Neither name matches a known target: the second contains rootfs, but not the squashfs ending
  // of a real root image.
  for (const char *name : {"V5.firmware.bin", "V5.rootfs.img"}) {
    auto r = upload(name, pattern(4000));
    EXPECT_EQ(r.answer, "upgrade failed") << name;
    EXPECT_TRUE(r.closed) << name;  // closed by the camera after its answer
    EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING)) << name;
  }
  EXPECT_FALSE(flash_touched());
  EXPECT_EQ(fake.reboots, 0);
  EXPECT_EQ(fake.upgrade_inits, 0);
}

TEST_F(UpgradeServerTest, ANameWithoutVersionTextIsNotAnswered) {
  upload_options opt;
  // No answer is expected, so this wait is always used up in full and is kept short.
  opt.answer_wait = 1500ms;
  auto r = upload(".rootfs.squashfs", pattern(4000), opt);
  EXPECT_EQ(r.answer, "");
  EXPECT_FALSE(flash_touched());
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
}

TEST_F(UpgradeServerTest, AFailedFlashWriteLeavesNoStagingFile) {
  // Without its target the flash write fails after the image has been received whole.
  std::filesystem::remove(root.host("/dev/mtd2"));
  auto r = upload("K7.uImage", pattern(4000));
  EXPECT_EQ(r.answer, "upgrade failed");
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
  // The old version is still in place, so the environment is not updated when the write fails.
  EXPECT_EQ(flashenv("vkernel"), "vkernel:3.10.14");
  EXPECT_EQ(fake.reboots, 0);
}

// The version goes into the boot loader's environment: a name whose text
// before its first "." is no version is refused, when its first packet
// announces it and when the last packet names it.
TEST_F(UpgradeServerTest, AVersionThatIsNoVersionIsRefused) {
  // Each row breaks the rule in its own way: shell characters, a blank, quotes, a line break. The
  // last has nothing but digits and is refused for its length of 33 alone.
  const std::string bad[] = {
      "V5$(touch /tmp/PWNFW)';`x.uImage",
      "V5;reboot.uImage",
      "V5 x.uImage",
      "\"V5\".uImage",
      "V5\n[9999][ZZINJECT].uImage",
      std::string(33, '7') + ".uImage",
  };
  const std::vector<uint8_t> image = pattern(3000);
  for (const std::string &name : bad) {
    for (bool in_last : {false, true}) {
      SCOPED_TRACE(name + (in_last ? " (last packet)" : " (first packet)"));
      // One connection for each try, because the server closes it after refusing.
      int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
      ASSERT_GE(s, 0);
      if (in_last) {
        // A good name announces the image; the last packet carries the bad one.
        ASSERT_TRUE(factory_client::upload_send(s, factory_client::upload_packet(3000, 0, "V5.uImage", image.data(), 2000)));
        // 2000 + 1000 bytes make up the announced 3000, so the image itself is complete and only
        // the name can cause the refusal.
        factory_client::upload_send(s, factory_client::upload_packet(3000, kLast, name, image.data() + 2000, 1000));
      } else {
        // Only the first packet: the answer comes at its announcement.
        factory_client::upload_send(s, factory_client::upload_packet(3000, 0, name, image.data(), 1000));
      }
      bool closed = false;
      EXPECT_EQ(factory_client::upload_read_answer(s, 30s, &closed), "upgrade failed");
      EXPECT_TRUE(closed);
      ::close(s);
      EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
    }
  }
  EXPECT_FALSE(flash_touched());
  EXPECT_EQ(flashenv("vkernel"), "vkernel:3.10.14");
  // The first bad name contains a command that would create this file; its absence shows that the
  // name was not run by a shell.
  EXPECT_FALSE(root.exists("/tmp/PWNFW"));
  EXPECT_EQ(fake.reboots, 0);
}

// The staging file holds 300 chunks of 32 KiB: a larger image is refused when
// its first packet announces its size, before anything of it is kept.
TEST_F(UpgradeServerTest, AnImageLargerThanStagingIsRefusedWhenAnnounced) {
  // One byte over the limit is the closest refusal, and INT32_MAX is the value at which any
  // addition to the size would overflow.
  for (int32_t total : {UPGRADE_IMAGE_MAX + 1, 10498105, INT32_MAX}) {
    SCOPED_TRACE(total);
    int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
    ASSERT_GE(s, 0);
    std::vector<uint8_t> data = pattern(UPGRADE_DATA_MAX);
    // The packet itself is valid and full, so the refusal can come only from the announced total.
    ASSERT_TRUE(factory_client::upload_send(
        s, factory_client::upload_packet(total, 0, "V2.camd_upgrade.bin", data.data(), UPGRADE_DATA_MAX)));
    bool closed = false;
    EXPECT_EQ(factory_client::upload_read_answer(s, 30s, &closed), "upgrade failed");
    EXPECT_TRUE(closed);
    ::close(s);
  }
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
  EXPECT_EQ(fake.upgrade_inits, 0);
}

TEST_F(UpgradeServerTest, AnImageThatFillsTheStagingIsTaken) {
  // Exactly the largest size, the counterpart of the refusal at one byte more.
  std::vector<uint8_t> image = pattern(UPGRADE_IMAGE_MAX);
  upload_options opt;
  opt.packet_data = UPGRADE_DATA_MAX;
  opt.answer_wait = 120s;  // 300 chunks with their pauses
  auto r = upload("V2.camd_upgrade.bin", image, opt);
  EXPECT_EQ(r.answer, "upgrade successful");
  EXPECT_EQ(root.read("/mnt/npc/upgrade.bin").size(), image.size());
  // Compared with == inside EXPECT_TRUE, so that a mismatch does not print millions of bytes.
  EXPECT_TRUE(file("/mnt/npc/upgrade.bin") == image);
}

// A tool that trickles its packet (a byte at a time, never five seconds
// apart) loses the connection when the packet's time is up; an honest upload
// waiting behind it is then served.
TEST_F(UpgradeServerTest, ATricklingUploadDoesNotKeepAnHonestOneOut) {
  int trickler = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  ASSERT_GE(trickler, 0);
  // The length field promises 5000 bytes of data that the buffer does not hold, so the server goes
  // on waiting for this packet.
  auto head = factory_client::upload_packet(5000, 0, "V2.camd_upgrade.bin", nullptr, 0, UPGRADE_HEAD_LEN + 5000);
  std::atomic<bool> trickler_closed{false};
  std::thread slow([&] {
    for (size_t i = 0; i < head.size(); ++i) {
      // MSG_NOSIGNAL turns a send on a closed connection into an error; without it SIGPIPE would
      // end the test program.
      if (::send(trickler, &head[i], 1, MSG_NOSIGNAL) != 1) break;
      bool closed = false;
      // Serves as the pause between bytes, up to one second, and at the same time notices when the
      // server closes.
      factory_client::upload_read_answer(trickler, 1s, &closed);
      if (closed) break;
    }
    trickler_closed = true;
  });
  // The trickler is being served before the honest tool connects.
  std::this_thread::sleep_for(1500ms);
  std::vector<uint8_t> image = pattern(5000);
  upload_options opt;
  // Must cover the time the trickler is still allowed as well as the upload itself.
  opt.answer_wait = 90s;
  auto r = upload("V3.camd_upgrade.bin", image, opt);
  // The thread uses the socket and the buffer, so it has to end before the socket is closed.
  slow.join();
  EXPECT_TRUE(trickler_closed);
  ::close(trickler);
  EXPECT_EQ(r.answer, "upgrade successful");
  EXPECT_EQ(file("/mnt/npc/upgrade.bin"), image);
}

TEST_F(UpgradeServerTest, ARepeatedPacketIsTakenOnce) {
  std::vector<uint8_t> image = pattern(4 * 1000 + 10);
  upload_options opt;
  opt.packet_data = 1000;
  // 4010 bytes are sent with packets 1 and 2 doubled; taking both copies would come to 6010 and
  // overrun the total.
  opt.repeat = {1, 2};
  auto r = upload("V2.upgrade.bin", image, opt);
  EXPECT_EQ(r.answer, "upgrade successful");
  EXPECT_EQ(file("/mnt/npc/upgrade.bin"), image);
}

TEST_F(UpgradeServerTest, AShortTotalIsDroppedWithoutAnswer) {
  upload_options opt;
  opt.packet_data = 1000;
  // Without packet 2 only 3010 of the 4010 announced bytes arrive by the last packet.
  opt.lose = {2};
  opt.answer_wait = 1500ms;
  auto r = upload("V2.upgrade.bin", pattern(4 * 1000 + 10), opt);
  EXPECT_EQ(r.answer, "");
  // The wait of 1.5 seconds is below the five seconds of silence that end a connection, so it must
  // still be open.
  EXPECT_FALSE(r.closed);
  EXPECT_EQ(fake.upgrade_inits, 0);
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
}

TEST_F(UpgradeServerTest, APacketOfHeadLengthIsDroppedAndTheConnectionStays) {
  int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  ASSERT_GE(s, 0);
  std::vector<uint8_t> image = pattern(3000);
  // Heads whose length leaves no data, then a good transfer on the same connection.
  for (int32_t len : {UPGRADE_HEAD_LEN, 12, 0, -1000}) {
    // Only a head is sent, with its length field overwritten by the value under test.
    auto bad = factory_client::upload_packet(3000, 0, "V1.upgrade.bin", nullptr, 0, len);
    ASSERT_TRUE(factory_client::upload_send(s, bad));
  }
  // Succeeds only if the server is still at a packet boundary after the four bad heads.
  ASSERT_TRUE(factory_client::upload_packets(s, "V1.upgrade.bin", image));
  bool closed = false;
  EXPECT_EQ(factory_client::upload_read_answer(s, 10s, &closed), "upgrade successful");
  ::close(s);
  EXPECT_EQ(file("/mnt/npc/upgrade.bin"), image);
}

TEST_F(UpgradeServerTest, APacketBeyondThePacketAreaEndsTheConnection) {
  int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  ASSERT_GE(s, 0);
  // One byte more than a packet may carry.
  std::vector<uint8_t> data(UPGRADE_DATA_MAX + 1, 0x5a);
  auto big = factory_client::upload_packet(100000, 0, "V1.upgrade.bin", data.data(), static_cast<int>(data.size()));
  // The result is ignored, since the server may close before all of it has been sent.
  factory_client::upload_send(s, big);
  bool closed = false;
  factory_client::upload_read_answer(s, 10s, &closed);
  EXPECT_TRUE(closed);
  ::close(s);
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
}

TEST_F(UpgradeServerTest, FiveSecondsOfSilenceCloseTheConnection) {
  // Silence before the first packet, and in the middle of an image.
  upload_options opt;
  opt.packet_data = 1000;
  // 3500 bytes make four packets; the last two are left out, so silence falls with the image
  // unfinished.
  opt.lose = {2, 3};
  for (bool mid_image : {false, true}) {
    int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
    ASSERT_GE(s, 0);
    if (mid_image) {
      ASSERT_TRUE(factory_client::upload_packets(s, "V1.upgrade.bin", pattern(3500), opt));
    }
    auto start = std::chrono::steady_clock::now();
    bool closed = false;
    factory_client::upload_read_answer(s, 30s, &closed);
    EXPECT_TRUE(closed) << mid_image;
    // The lower bound shows that the server really waited and did not close at once; 4 instead of
    // 5 seconds leaves room for the clock being started a little late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4s) << mid_image;
    ::close(s);
  }
  // A head cut short stalls the same way.
  int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  auto part = factory_client::upload_packet(3000, 0, "V1.upgrade.bin", nullptr, 0);
  // Keeps the first 60 bytes, so the server is left waiting for the rest of the head.
  part.resize(60);
  ASSERT_TRUE(factory_client::upload_send(s, part));
  bool closed = false;
  factory_client::upload_read_answer(s, 30s, &closed);
  EXPECT_TRUE(closed);
  ::close(s);
}

TEST_F(UpgradeServerTest, AStopEndsAnOpenConnectionAndFreesThePort) {
  int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
  ASSERT_GE(s, 0);
  // Called while a client is connected and silent, so the stop must not wait for that client to
  // finish.
  facture_UpgradeStop();
  bool closed = false;
  factory_client::upload_read_answer(s, 10s, &closed);
  EXPECT_TRUE(closed);
  ::close(s);
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(FACTURE_UPGRADE_PORT);
  int one = 1;  // the closed connection may linger in TIME_WAIT
  ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // On Linux SO_REUSEADDR gets past TIME_WAIT but not past a socket that still listens, so this
  // bind fails unless the server has released its own.
  EXPECT_EQ(::bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ::close(l);
  // And it listens again at once.
  ASSERT_EQ(facture_UpgradeStart(), 1);
  EXPECT_TRUE(camd::test::wait_until(listening, 10s));
}

// Random and mutated packets over several connections, beside tools that
// trickle their packets, announce images larger than the staging file or name
// them with versions that are no versions: nothing crashes, the flash is never
// touched, and a tool that behaves is still served.
TEST_F(UpgradeServerTest, RandomPacketsAndHostileToolsLeaveAnHonestUploadServed) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> attackers;
  attackers.emplace_back([&] {
    // The fixed seed repeats the same packets in each run; only their timing against the other
    // threads varies.
    std::mt19937 rng(20261217);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char *names[] = {"V1.upgrade.bin", "V1.noname", "", "...", "V1.rootfs"};
    for (int conn = 0; conn < 12 && !stop; conn++) {
      int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
      if (s < 0) continue;
      for (int n = 0; n < 20; n++) {
        // A quarter of the totals range widely and may be negative; the others are plausible sizes
        // from 1 to 6000.
        int32_t total = pick(0, 3) == 0 ? pick(-100000, 100000) : pick(1, 6000);
        // Mostly the numbers of a real transfer, so that some packets get as far as the assembly;
        // a quarter may be anything from -3 to 70000.
        int32_t seq = pick(0, 3) == 0 ? pick(-3, 70000) : std::vector<int32_t>{0, 1, 2, kLast}[pick(0, 3)];
        int len = pick(0, 2000);
        std::vector<uint8_t> data(static_cast<size_t>(len));
        for (auto &b : data) b = static_cast<uint8_t>(pick(0, 255));
        int32_t field = pick(0, 4) == 0 ? pick(-50, 200) : -1;
        auto bytes = factory_client::upload_packet(total, seq, names[pick(0, 4)], data.data(), len, field);
        // One packet in ten has a head byte altered; XOR with a value from 1 to 255 is sure to
        // change it.
        if (pick(0, 9) == 0) bytes[static_cast<size_t>(pick(0, UPGRADE_HEAD_LEN - 1))] ^= static_cast<uint8_t>(pick(1, 255));
        // A failed send means the server has closed this connection, so the next one is begun.
        if (!factory_client::upload_send(s, bytes)) break;
      }
      ::close(s);
    }
  });
  attackers.emplace_back([&] {
    // A byte of a head every 700 ms, on one connection after the other.
    auto head = factory_client::upload_packet(5000, 0, "V2.camd_upgrade.bin", nullptr, 0, UPGRADE_HEAD_LEN + 5000);
    while (!stop) {
      int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
      if (s < 0) continue;
      bool closed = false;
      // The flag is checked at each byte, so the thread ends soon after the uploads instead of
      // sending the whole head.
      for (size_t i = 0; i < head.size() && !closed && !stop; ++i) {
        if (::send(s, &head[i], 1, MSG_NOSIGNAL) != 1) break;
        factory_client::upload_read_answer(s, 700ms, &closed);
      }
      ::close(s);
    }
  });
  attackers.emplace_back([&] {
    // Lying announcements, answered and closed.
    std::vector<uint8_t> data = pattern(1000);
    for (int n = 0; !stop; ++n) {
      int s = factory_client::upload_connect("127.0.0.1", FACTURE_UPGRADE_PORT);
      if (s < 0) continue;
      // Even rounds announce an image that is too large, odd rounds a name whose version is
      // refused.
      auto first = n % 2 == 0 ? factory_client::upload_packet(UPGRADE_IMAGE_MAX + 1 + n, 0, "V1.uImage", data.data(), 1000)
                              : factory_client::upload_packet(3000, 0, "V1$(reboot).uImage", data.data(), 1000);
      factory_client::upload_send(s, first);
      bool closed = false;
      factory_client::upload_read_answer(s, 30s, &closed);
      ::close(s);
    }
  });
  // The honest tool waits its turn behind the others.
  for (int round = 0; round < 2; ++round) {
    // Another seed for each round, so the file of the first cannot satisfy the check of the
    // second.
    std::vector<uint8_t> image = pattern(9000, round);
    upload_options opt;
    opt.answer_wait = 90s;
    auto r = upload("V9.camd_upgrade.bin", image, opt);
    // EXPECT rather than ASSERT: leaving the test here would destroy threads that are still
    // running and terminate the program.
    EXPECT_EQ(r.answer, "upgrade successful") << round;
    EXPECT_EQ(file("/mnt/npc/upgrade.bin"), image) << round;
  }
  // Set before the joins, since two of the three threads loop until they see it.
  stop = true;
  for (std::thread &t : attackers) t.join();
  EXPECT_FALSE(flash_touched());
  EXPECT_EQ(fake.reboots, 0);
  // Still serving.
  auto r = upload("V9.other.bin", pattern(2000));
  EXPECT_EQ(r.answer, "upgrade failed");
  EXPECT_FALSE(root.exists(FACTURE_UPGRADE_STAGING));
}

}  // namespace
