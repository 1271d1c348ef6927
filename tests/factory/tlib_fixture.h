#pragma once
// The factory command server started directly (as the facture module does)
// in a network namespace of the test's own, with a stand-in operations table
// whose login check takes the default password, stand-ins for the pan/tilt
// and key-frame commands on the SDK bus, the alarm bus running, and writers
// on the three frame rings the media sender reads.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "factory_client.h"
#include "log_capture.h"
#include "shm_stream.h"
#include "temp_root.h"

namespace camd::test {

inline constexpr const char *kFactoryPassword = "kovrin584";

class TlibServerTest : public RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A tool connected to the server (not logged in).
  std::unique_ptr<factory::FactoryClient> tool();
  // A tool that has logged in.
  std::unique_ptr<factory::FactoryClient> logged_in_tool();
  // A tool that has logged in, connecting again while the server turns it
  // away (a slot that a tool has just left is free once its thread has
  // ended). Null when no slot came free in time.
  std::unique_ptr<factory::FactoryClient> served_tool();

  // Pan/tilt command types the bus has received.
  static std::vector<int> ptz_types();
  // Key-frame requests: their channel numbers.
  static std::vector<int> idr_channels();

  // Puts a frame whose bytes are all fill into a ring.
  void put_video(bool sub, uint32_t len, char fill, bool key);
  void put_audio(uint32_t len, char fill);

  std::unique_ptr<LogCapture> log;
  shm_stream *video_main = nullptr;
  shm_stream *video_sub = nullptr;
  shm_stream *audio = nullptr;
  bool started = false;
};

}  // namespace camd::test
