#include "tlib_fixture.h"

#include <cstring>

#include "alarm_event.h"
#include "alarm_handle.h"
#include "camera_cmd.h"
#include "loopback_namespace.h"
#include "ptz_handle.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "tlib_ops.h"
#include "tlib_server.h"

namespace camd::test {

namespace {

std::mutex g_bus_lock;
std::vector<int> g_ptz;
std::vector<int> g_idr;

int fake_ptz(int, void *arg) {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  g_ptz.push_back(static_cast<SystemPtzCmd *>(arg)->type);
  return 0;
}

int fake_idr(int, void *arg) {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  g_idr.push_back(static_cast<camera_venc_chn_value *>(arg)->chn);
  return 0;
}

int login_check(TlibSession *, void *, const char *password, int length) {
  size_t n = std::strlen(kFactoryPassword);
  return password != nullptr && size_t(length) == n && std::memcmp(password, kFactoryPassword, n) == 0 ? 1 : 0;
}

TlibOps g_ops{};

}  // namespace

void TlibServerTest::SetUp() {
  if (!enter_loopback_namespace()) GTEST_SKIP() << "no network namespace can be made here";
  log = std::make_unique<LogCapture>(root);
  {
    std::lock_guard<std::mutex> lock(g_bus_lock);
    g_ptz.clear();
    g_idr.clear();
  }
  alarm_cmd_register();
  alarm_handle_init();
  alarm_handle_start();
  sdk_cmd_register(SDK_CMD_SYSTEM_PTZ_TURN_CMD, fake_ptz, 1);
  sdk_cmd_register(SDK_CMD_CAMERA_VENC_FORCE_IDR, fake_idr, 1);
  video_main = shm_stream_write_create("test_video_main", SHM_STREAM_NAME_VIDEO_MAIN);
  video_sub = shm_stream_write_create("test_video_sub", SHM_STREAM_NAME_VIDEO_SUB);
  audio = shm_stream_write_create("test_audio", SHM_STREAM_NAME_AUDIO_MAIN);
  g_ops.facture_LoginCheck = login_check;
  g_pSetupCallBack = &g_ops;
  ASSERT_EQ(facture_TlibInit(), 1);
  ASSERT_EQ(facture_TlibStart(), 1);
  started = true;
}

void TlibServerTest::TearDown() {
  if (started) {
    facture_TlibStop();
    facture_TlibExit();
    alarm_handle_stop();
    alarm_handle_uninit();
  }
  shm_stream_destory(video_main);
  shm_stream_destory(video_sub);
  shm_stream_destory(audio);
  log.reset();
}

std::unique_ptr<factory::FactoryClient> TlibServerTest::tool() {
  auto c = std::make_unique<factory::FactoryClient>();
  EXPECT_TRUE(c->connect("127.0.0.1", factory::kFactoryPort, std::chrono::seconds(10)));
  return c;
}

std::unique_ptr<factory::FactoryClient> TlibServerTest::logged_in_tool() {
  auto c = tool();
  EXPECT_EQ(c->login(kFactoryPassword, std::chrono::seconds(10)), std::optional<std::string>("1"));
  return c;
}

std::vector<int> TlibServerTest::ptz_types() {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  return g_ptz;
}

std::vector<int> TlibServerTest::idr_channels() {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  return g_idr;
}

void TlibServerTest::put_video(bool sub, uint32_t len, char fill, bool key) {
  std::vector<char> bytes(len, fill);
  shm_frame f{};
  f.info.type = 96;
  f.info.is_key = key ? 1 : 0;
  f.info.len = len;
  f.info.fps = 25;
  f.info.pts = 40;
  f.data = bytes.data();
  f.len = len;
  shm_stream_put(sub ? video_sub : video_main, f);
}

void TlibServerTest::put_audio(uint32_t len, char fill) {
  std::vector<char> bytes(len, fill);
  shm_frame f{};
  f.info.type = 19;
  f.info.is_key = 1;
  f.info.len = len;
  f.info.fps = 8000;
  f.data = bytes.data();
  f.len = len;
  shm_stream_put(audio, f);
}

}  // namespace camd::test
