// The facture module on the SDK bus: facture.json's load chain and the gate
// that runs the service's network services only while "conf"."enable" is 1.
#include <sys/socket.h>

#include <filesystem>
#include <string>

#include "facture_module.h"
#include "factory_rig.h"
#include "param_file.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::test::RootTest;

// Whether the port is free of every socket of its kind: no service holds it.
bool port_free(int type, int port) { return !factory_test::port_taken(type, static_cast<uint16_t>(port)); }

// The kernel keeps one directory here for each live thread, the main one included, so tests
// compare against a count taken earlier.
size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &t : std::filesystem::directory_iterator("/proc/self/task")) n++;
  return n;
}

// A parse failure is recorded without ending the test, and the caller gets whatever the record
// then holds, starting from zeros.
FactureConfig read_config(const camd::test::TempRoot &root, const char *path) {
  FactureConfig c{};
  std::string text = root.read(path);
  EXPECT_NE(cjson_string2object(facture_config_kinfo, text.c_str(), &c), nullptr) << path << ": " << text;
  return c;
}

// enable is passed in because a test may set it in the file; the other values have to come from
// the defaults even when the file names nothing but enable.
void expect_defaults(const FactureConfig &c, int enable) {
  EXPECT_EQ(c.conf.enable, enable);
  EXPECT_EQ(c.conf.port, 5552);
  EXPECT_EQ(c.conf.max_clnt, 20);
  EXPECT_STREQ(c.conf.search_conf.username, "admin");
  EXPECT_STREQ(c.conf.search_conf.userpwd, "kovrin584");
  EXPECT_STREQ(c.conf.uid_sscanf_param, "%s");
  EXPECT_EQ(c.trans.vquality, 1);
}

FactureParam get_param() {
  FactureParam p{};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_GET, &p), 0);
  return p;
}

class FactureModuleTest : public RootTest {
 protected:
  void SetUp() override {
    facture_cmd_register();
    fake.install();
  }
  // Runs after a failed ASSERT as well, so a service left on is stopped while fake still exists.
  // The rename hook is cleared because a test's hook refers to its local counter.
  void TearDown() override {
    SDK_Cmd_Impl(SDK_CMD_FACTURE_STOP, nullptr);
    SDK_Cmd_Impl(SDK_CMD_FACTURE_UNINIT, nullptr);
    camd::param_file_set_rename_hook(nullptr);
  }
  // The service opens ports: tests that turn it on run in a namespace of their own.
  bool private_net() { return factory_test::enter_private_net(); }
  // A failing ASSERT here leaves only this helper; the test that called it goes on.
  void bring_up() {
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_INIT, nullptr), 0);
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_START, nullptr), 0);
  }
  factory_test::fake_modules fake;
};

TEST_F(FactureModuleTest, WithoutFilesTheDefaultsAreWrittenAndTheServiceStaysOff) {
  // The namespace comes before INIT and START so that the service's sockets are made inside it,
  // apart from ports in use on the host.
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  const size_t threads = thread_count();
  bring_up();
  expect_defaults(read_config(root, FACTURE_PARAM_FILE), 0);
  expect_defaults(read_config(root, FACTURE_PARAM_FILE_BCK), 0);
  // No service thread was started (they bind their ports only once running).
  EXPECT_EQ(thread_count(), threads);
  EXPECT_TRUE(port_free(SOCK_STREAM, 3000));
  EXPECT_TRUE(port_free(SOCK_DGRAM, 8628));
  EXPECT_EQ(get_param().enable, 0);
}

TEST_F(FactureModuleTest, AFileWithOnlyEnableRunsTheServiceAndIsRewrittenWhole) {
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  // Fields absent from the file take their defaults, and INIT writes the completed record to both
  // the main file and the backup.
  root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":1}})");
  bring_up();
  expect_defaults(read_config(root, FACTURE_PARAM_FILE), 1);
  expect_defaults(read_config(root, FACTURE_PARAM_FILE_BCK), 1);
  EXPECT_TRUE(camd::test::wait_until([&] { return !port_free(SOCK_STREAM, 3000); }, std::chrono::seconds(10)));
  EXPECT_TRUE(camd::test::wait_until([&] { return !port_free(SOCK_DGRAM, 8628); }, std::chrono::seconds(10)));
  // A second START does not start the services twice.
  size_t threads = thread_count();
  SDK_Cmd_Impl(SDK_CMD_FACTURE_START, nullptr);
  EXPECT_EQ(thread_count(), threads);
}

TEST_F(FactureModuleTest, TheCommandServerListensOn5552WhateverPortHolds) {
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":1,"port":6000}})");
  bring_up();
  EXPECT_TRUE(camd::test::wait_until([&] { return !port_free(SOCK_STREAM, 5552); }, std::chrono::seconds(10)));
  // Checked only after 5552 is bound, so a free 6000 does not just mean the server was not up yet.
  // The configured value is still kept in the file.
  EXPECT_TRUE(port_free(SOCK_STREAM, 6000));
  EXPECT_EQ(read_config(root, FACTURE_PARAM_FILE).conf.port, 6000);
}

TEST_F(FactureModuleTest, OnlyEnableOneRunsTheService) {
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  // The gate compares with 1: another nonzero value leaves the service off.
  root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":2}})");
  const size_t threads = thread_count();
  bring_up();
  EXPECT_EQ(thread_count(), threads);
  EXPECT_TRUE(port_free(SOCK_STREAM, 3000));
  EXPECT_TRUE(port_free(SOCK_DGRAM, 8628));
}

// The main file stops in the middle of its JSON, so the backup supplies the values and the
// defaults fill the port it lacks. enable is 0 and START is not sent, so no namespace is needed.
TEST_F(FactureModuleTest, ABrokenMainFileFallsBackToTheBackupAndBothAreRewritten) {
  root.write(FACTURE_PARAM_FILE, "{\"conf\":{\"enable\":");
  root.write(FACTURE_PARAM_FILE_BCK, R"({"conf":{"enable":0,"search_conf":{"username":"maker"}},"trans":{"vquality":3}})");
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_INIT, nullptr), 0);
  for (const char *path : {FACTURE_PARAM_FILE, FACTURE_PARAM_FILE_BCK}) {
    FactureConfig c = read_config(root, path);
    EXPECT_STREQ(c.conf.search_conf.username, "maker") << path;
    EXPECT_EQ(c.trans.vquality, 3) << path;
    EXPECT_EQ(c.conf.port, 5552) << path;
  }
}

TEST_F(FactureModuleTest, ResetRemovesTheFilesAndTheNextInitWritesTheDefaults) {
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  // The pattern differs from the default so that the check after RESET can tell the running values
  // from fresh ones.
  root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":1,"uid_sscanf_param":"VDX%s"}})");
  // This file has to go as well: the last INIT expects enable 0, with no file left that says 1.
  root.write(FACTURE_PARAM_FILE_DEFAULT, R"({"conf":{"enable":1}})");
  // The two neighbours show that RESET removes exact names, not whatever starts with facture.json
  // or lies in the directory.
  root.write("/mnt/config/json/facture.json.keep", "x");
  root.write("/mnt/config/json/network.json", "{}");
  bring_up();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_RESET, nullptr), 0);
  EXPECT_FALSE(root.exists(FACTURE_PARAM_FILE));
  EXPECT_FALSE(root.exists(FACTURE_PARAM_FILE_BCK));
  EXPECT_FALSE(root.exists(FACTURE_PARAM_FILE_DEFAULT));
  EXPECT_TRUE(root.exists("/mnt/config/json/facture.json.keep"));
  EXPECT_TRUE(root.exists("/mnt/config/json/network.json"));
  // The running service keeps its values until the next INIT.
  EXPECT_STREQ(get_param().uid_sscanf_param, "VDX%s");
  EXPECT_TRUE(camd::test::wait_until([&] { return !port_free(SOCK_STREAM, 3000); }, std::chrono::seconds(10)));

  // RESET left the service running, so it is ended here; otherwise port 3000 would still be held
  // at the last check.
  SDK_Cmd_Impl(SDK_CMD_FACTURE_STOP, nullptr);
  SDK_Cmd_Impl(SDK_CMD_FACTURE_UNINIT, nullptr);
  bring_up();
  expect_defaults(read_config(root, FACTURE_PARAM_FILE), 0);
  expect_defaults(read_config(root, FACTURE_PARAM_FILE_BCK), 0);
  EXPECT_TRUE(port_free(SOCK_STREAM, 3000));
}

TEST_F(FactureModuleTest, ParamSetFromOneToZeroEndsTheThreadsAndFreesThePorts) {
  if (!private_net()) GTEST_SKIP() << "no network namespace";
  // Taken before the service starts, this is the count the process has to come back to.
  size_t idle = thread_count();
  root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":1}})");
  bring_up();
  // The services bind their ports on their own threads.
  const auto taken = [&] {
    return !port_free(SOCK_STREAM, 3000) && !port_free(SOCK_STREAM, 5552) && !port_free(SOCK_DGRAM, 8628);
  };
  // All three ports must be held before the switch to 0, or the checks that they are free could
  // pass without a stop having released anything.
  ASSERT_TRUE(camd::test::wait_until(taken, std::chrono::seconds(10)));
  ASSERT_GT(thread_count(), idle);

  // The pattern equals the default, so enable is the only saved value that changes.
  FactureParam p{0, "%s", nullptr};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_SET, &p), 0);
  // The ports are checked without waiting: PARAM_SET has to have closed the sockets by the time it
  // returns. Only the end of the threads may lag behind.
  EXPECT_TRUE(port_free(SOCK_STREAM, 3000));
  EXPECT_TRUE(port_free(SOCK_STREAM, 5552));
  EXPECT_TRUE(port_free(SOCK_DGRAM, 8628));
  // The threads are detached: each is gone soon after its stop was taken.
  EXPECT_TRUE(camd::test::wait_until([&] { return thread_count() == idle; }, std::chrono::seconds(10)));
  EXPECT_EQ(read_config(root, FACTURE_PARAM_FILE).conf.enable, 0);
  EXPECT_EQ(get_param().enable, 0);

  // And back on: the service runs again at once.
  p.enable = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_SET, &p), 0);
  EXPECT_TRUE(camd::test::wait_until(taken, std::chrono::seconds(10)));
  EXPECT_EQ(read_config(root, FACTURE_PARAM_FILE).conf.enable, 1);
}

// The callback is a plain function and can capture nothing, so what it saw is kept in globals. Its
// -5 differs from the 0 expected of facture_handle_restart_callback, which shows that the
// callback's result is not passed on.
int g_restarts = 0;
void *g_restart_arg = nullptr;
int count_restart(void *arg) {
  g_restarts++;
  g_restart_arg = arg;
  return -5;
}

TEST_F(FactureModuleTest, ParamSetSavesOnlyWhatChanged) {
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_INIT, nullptr), 0);
  int saves = 0;
  // Set after INIT, which writes the files itself and would be counted. The hook counts renames
  // and one save may make several, so the later check asks only for more than 0.
  camd::param_file_set_rename_hook([&](const char *) { saves++; });

  // Unchanged enable and pattern: nothing is saved, the callback is kept.
  FactureParam same{0, "%s", count_restart};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_SET, &same), 0);
  EXPECT_EQ(saves, 0);
  FactureParam got = get_param();
  EXPECT_EQ(got.restart_cb, count_restart);
  int marker = 0;
  EXPECT_EQ(facture_handle_restart_callback(&marker), 0);
  EXPECT_EQ(g_restarts, 1);
  EXPECT_EQ(g_restart_arg, &marker);

  // A new pattern is saved.
  FactureParam pattern{0, "VDX%15s", count_restart};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_SET, &pattern), 0);
  EXPECT_GT(saves, 0);
  EXPECT_STREQ(read_config(root, FACTURE_PARAM_FILE).conf.uid_sscanf_param, "VDX%15s");
  EXPECT_STREQ(get_param().uid_sscanf_param, "VDX%15s");

  // INIT clears the callback; without one nothing is called.
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_INIT, nullptr), 0);
  // The callback lives in memory alone: it is not part of the saved values, and whoever registered
  // it has to do so again after INIT.
  EXPECT_EQ(get_param().restart_cb, nullptr);
  EXPECT_EQ(facture_handle_restart_callback(nullptr), 0);
  EXPECT_EQ(g_restarts, 1);
}

// Only the address matters here; the test never calls it.
void setup_cb(TlibSession *, int) {}

TEST_F(FactureModuleTest, TheSetupCallbackGoesIntoSlot33OfTheTableInForce) {
  TlibOps table{};
  // The global must be put back at the end, since table is a local and the pointer would outlive
  // it.
  TlibOps *before = g_pSetupCallBack;
  g_pSetupCallBack = &table;
  // The argument is the function pointer itself, not the address of a variable holding one. It is
  // stored through g_pSetupCallBack as that stands at the time of the call.
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_SETUP_CALLBACK_REGISTER, reinterpret_cast<void *>(setup_cb)), 0);
  EXPECT_EQ(table.OnConfigSetup, setup_cb);
  g_pSetupCallBack = nullptr;  // no table: nothing to store into
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_SETUP_CALLBACK_REGISTER, reinterpret_cast<void *>(setup_cb)), 0);
  g_pSetupCallBack = before;
}

TEST_F(FactureModuleTest, EveryCommandAnswersZero) {
  // Called directly and not through the bus, so the 0 is certain to be the module's own answer.
  EXPECT_EQ(facture_cmd_impl(SDK_CMD_FACTURE_BASE + 0x30, nullptr), 0);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_SET, nullptr), 0);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_PARAM_GET, nullptr), 0);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_SETUP_CALLBACK_REGISTER, nullptr), 0);
  // The service is off: the life cycle does nothing.
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_START, nullptr), 0);
  // No INIT was sent in this test, so STOP and UNINIT also have to cope with a module that was
  // never brought up.
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_STOP, nullptr), 0);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_UNINIT, nullptr), 0);
}

}  // namespace
