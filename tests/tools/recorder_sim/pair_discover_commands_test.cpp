// The simulator's pairing and discovery commands: their argument checks, and
// how the recorder reads a camera's pairing answer.
#include <gtest/gtest.h>

#include "command_groups.h"
#include "recorder_pairing.h"

namespace camd::recsim {
namespace {

// The master and recorder are never started, so the commands are judged by their arguments alone.
TEST(PairDiscoverCommands, WrongArgumentsAreRefused) {
  RfMaster master(MasterSettings{}, 0);
  Recorder recorder(master, RecorderSettings{});
  std::vector<std::string> said;
  Console console({master, recorder, [&](const std::string &l) { said.push_back(l); }});
  ASSERT_NO_THROW(register_all_commands(console));
  for (const char *line : {"pair 0", "pair soon", "pair 5 6", "discover", "discover 10.0.0.1 soon", "discover a b c"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(console.run(line), LineResult::kBadArguments);
  }
  // Drops the usage lines of the loop above, so the comparison below sees only what the next
  // command says.
  said.clear();
  // A host name passes the argument check, so the result is kDone; that it is no IPv4 address is
  // told by the printed line alone.
  EXPECT_EQ(console.run("discover camera.local"), LineResult::kDone);
  EXPECT_EQ(said, std::vector<std::string>{"discover: not an IPv4 address: camera.local"});
}

TEST(RecorderPairing, AnswerNamesTheCameraOnlyForThisRecorder) {
  const uint32_t master = 0x0B0B0001;
  auto offer = RecorderPairing::offer(master);
  // The recorder's id goes first with its low byte in front, 0x0B0B0001 as 01 00 0B 0B; the four
  // bytes for the camera's id are zero in an offer.
  EXPECT_EQ(offer, (std::vector<uint8_t>{0x01, 0x00, 0x0B, 0x0B, 0, 0, 0, 0}));
  struct Case {
    std::vector<uint8_t> answer;
    std::optional<uint32_t> camera;
  };
  // An answer repeats the recorder's id and fills in the camera's: 01 00 0A 0C reads as
  // 0x0C0A0001. One byte short, another recorder's id (0x0B0B0002) or no bytes at all name no
  // camera.
  const Case cases[] = {
      {{0x01, 0x00, 0x0B, 0x0B, 0x01, 0x00, 0x0A, 0x0C}, 0x0C0A0001},
      {{0x01, 0x00, 0x0B, 0x0B, 0x01, 0x00, 0x0A}, std::nullopt},
      {{0x02, 0x00, 0x0B, 0x0B, 0x01, 0x00, 0x0A, 0x0C}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(RecorderPairing::camera_from_answer(c.answer, master), c.camera);
}

}  // namespace
}  // namespace camd::recsim
