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

// Copies the type out of the command at once, so nothing recorded depends on the caller's argument
// afterwards.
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

// The password comes with a length and need not end in a NUL. The lengths are compared first, so
// memcmp reads n bytes only when that many were given.
int login_check(TlibSession *, void *, const char *password, int length) {
  size_t n = std::strlen(kFactoryPassword);
  return password != nullptr && size_t(length) == n && std::memcmp(password, kFactoryPassword, n) == 0 ? 1 : 0;
}

// Every other slot does nothing and fails, so that requests that reach
// handlers change nothing on the machine.
TlibOps stand_in_ops() {
  TlibOps ops{};
  ops.facture_LoginCheck = login_check;
  // The connection slots answer 1, unlike the request slots below, which answer 0.
  TlibConnOp conn_op = [](TlibConn *) { return 1; };
  for (TlibConnOp *slot : {&ops.OnReplyLogin, &ops.OnRegist, &ops.OnReplyRegist, &ops.OnUpdateTime,
                           &ops.OnReplyTime, &ops.OnHeartBeat, &ops.OnAskSDP, &ops.OnReplyAskSDP, &ops.unused9,
                           &ops.OnReplyAskData, &ops.unused11, &ops.OnReplyTranSfer}) {
    *slot = conn_op;
  }
  TlibSetOp set_op = [](TlibSession *, const char *, int) { return 0; };
  for (TlibSetOp *slot : {&ops.OnWriteLineMac, &ops.OnWriteWirelessMac, &ops.OnSetTime, &ops.OnSetTimeZone,
                          &ops.OnSetLightState, &ops.OnSetNightVision, &ops.OnSetAPInfo, &ops.OnStartIntercom,
                          &ops.OnSetWifiInfo, &ops.OnSetDnsName, &ops.facture_WriteId}) {
    *slot = set_op;
  }
  TlibGetOp get_op = [](TlibSession *, char *, int) { return 0; };
  for (TlibGetOp *slot : {&ops.OnGetADCValue, &ops.OnWifiThroughput, &ops.OnGetWifiInfo, &ops.OnGetDnsName,
                          &ops.OnGetCurTempHum}) {
    *slot = get_op;
  }
  TlibSessionOp session_op = [](TlibSession *) { return 0; };
  for (TlibSessionOp *slot : {&ops.unused25, &ops.OnIntercom, &ops.OnStartPlayYelp, &ops.OnStopPlayYelp,
                              &ops.OnFormatTfCard, &ops.OnReset}) {
    *slot = session_op;
  }
  ops.OnGetAbility = [](TlibSession *, void *, int, char *, int) { return 0; };
  ops.OnGetDeviceInfo = [](TlibSession *, FactureDeviceInfo *) { return 0; };
  ops.OnCheckWifiInfo = [](TlibSession *, const char *) { return 0; };
  ops.OnIntercomState = [](TlibSession *, ProtoMsg *, const char *, int) { return 1; };
  ops.OnLookTfCardSpace = [](TlibSession *, char *) { return 0; };
  ops.OnTest4G = [](TlibSession *, FactureTest4GInfo *) { return 0; };
  return ops;
}

// Lives outside the fixture because g_pSetupCallBack points to it; SetUp fills it afresh for each
// test.
TlibOps g_ops{};

}  // namespace

void TlibServerTest::SetUp() {
  // The skip comes before anything is started. TearDown runs even then, and started, still false,
  // keeps it from stopping a server that never ran.
  if (!enter_loopback_namespace()) GTEST_SKIP() << "no network namespace can be made here";
  log = std::make_unique<LogCapture>(root);
  {
    // The lists outlive a single test, so entries of the previous one have to go before the server
    // can add new ones.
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
  g_ops = stand_in_ops();
  g_pSetupCallBack = &g_ops;
  ASSERT_EQ(facture_TlibInit(), 1);
  ASSERT_EQ(facture_TlibStart(), 1);
  started = true;
}

// The server stops first, since its media sender reads the rings and it relies on the alarm bus.
// The log capture goes last and so covers the shutdown as well.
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

std::unique_ptr<factory::FactoryClient> TlibServerTest::served_tool() {
  // The limit is checked only between attempts, so one begun just before 20 seconds still runs
  // through its own connect and login waits. Each attempt uses a new client, which drops the
  // refused connection.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    auto c = std::make_unique<factory::FactoryClient>();
    if (!c->connect("127.0.0.1", factory::kFactoryPort, std::chrono::seconds(10))) continue;
    if (c->login(kFactoryPassword, std::chrono::seconds(10)) == std::optional<std::string>("1")) return c;
  }
  return nullptr;
}

// Returns a copy made under the lock, so the caller can look through it while the bus goes on
// recording.
std::vector<int> TlibServerTest::ptz_types() {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  return g_ptz;
}

std::vector<int> TlibServerTest::idr_channels() {
  std::lock_guard<std::mutex> lock(g_bus_lock);
  return g_idr;
}

// Every frame carries the same pts, so tests have to tell frames apart by fill, length or key
// flag. f.data only points into bytes, which has to exist until the put returns.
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

// Audio frames are all marked as key frames, and fps carries 8000 here.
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
