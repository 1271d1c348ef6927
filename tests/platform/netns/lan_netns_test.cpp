// The host's wired LAN (platform/host/netns/lan.sh) and the stand-ins that
// act on real interfaces: namespaces and their processes go with "down" or
// with the next "up" after their owner ended; the interface programs refuse
// to act outside a camera namespace; ps shows only the processes of its own
// device root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "lan_namespace.h"
#include "run_command.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::test::command_output;
using camd::test::command_status;
using camd::test::LanNamespace;
using camd::test::RootTest;
using camd::test::TempRoot;

bool ns_exists(const std::string &name) { return access(("/run/netns/" + name).c_str(), F_OK) == 0; }

std::string script() { return TempRoot::source_dir() + "/platform/host/netns/lan.sh"; }

TEST_F(RootTest, DownLeavesNoNamespaceNorServer) {
  std::string id, dnsmasq_pid;
  {
    LanNamespace lan(root);
    if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
    id = lan.id();
    EXPECT_TRUE(ns_exists("camd-" + id));
    EXPECT_TRUE(ns_exists("lan-" + id));
    dnsmasq_pid = root.read("/var/lib/lan/dnsmasq.pid");
    ASSERT_FALSE(dnsmasq_pid.empty());
    EXPECT_EQ(kill(std::stoi(dnsmasq_pid), 0), 0);
  }
  EXPECT_FALSE(ns_exists("camd-" + id));
  EXPECT_FALSE(ns_exists("lan-" + id));
  // The server was killed; it may take a moment to be reaped.
  const pid_t server = std::stoi(dnsmasq_pid);
  EXPECT_TRUE(camd::test::wait_until([&] { return kill(server, 0) != 0; }, std::chrono::seconds(10)));
}

// A test that crashed cannot clean up: the next "up" removes what an ended
// owner left behind. (Another test's "up" running meanwhile may do it first.)
TEST_F(RootTest, NextUpSweepsNamespacesOfEndedOwners) {
  const pid_t owner = fork();
  if (owner == 0) {
    pause();
    _exit(0);
  }
  const std::string stale = std::to_string(owner) + "-crashed";
  const int rc = command_status("'" + script() + "' up " + stale + " '" + root.path() + "' >/dev/null 2>&1");
  if (rc == 77) {
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    GTEST_SKIP() << "no network namespace can be made here";
  }
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(ns_exists("camd-" + stale)) << "kept while its owner runs";
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  {
    TempRoot other;
    LanNamespace lan(other);
    EXPECT_FALSE(ns_exists("camd-" + stale));
    EXPECT_FALSE(ns_exists("lan-" + stale));
  }
  command_status("'" + script() + "' down " + stale);
}

TEST_F(RootTest, InterfaceProgramsRefuseOutsideACameraNamespace) {
  for (const char *cmd : {"ifconfig eth0 down", "route add default gw 192.168.1.1", "udhcpc -i eth0 -n -q"}) {
    EXPECT_NE(command_status(std::string(cmd) + " 2>/dev/null"), 0) << cmd;
  }
  const std::string out = command_output("ifconfig eth0 down 2>&1");
  EXPECT_NE(out.find("not inside a camera network namespace"), std::string::npos) << out;
}

// Two sleeping processes: "sleep 30" of the other root (CAMD_ROOT as the
// caller set it) and "sleep 31" of this root (CAMD_ROOT is left pointing at
// it), both past their exec.
struct Sleepers {
  pid_t theirs;
  pid_t ours;
};

pid_t start_sleep(const char *seconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("sleep", "sleep", seconds, nullptr);
    _exit(127);
  }
  return pid;
}

Sleepers start_sleepers(const TempRoot &root) {
  Sleepers s{start_sleep("30"), 0};
  setenv("CAMD_ROOT", root.path().c_str(), 1);
  s.ours = start_sleep("31");
  // Both have exec'ed once their command lines read "sleep".
  for (int i = 0; i < 200 && command_output("cat /proc/" + std::to_string(s.ours) + "/cmdline").rfind("sleep", 0) != 0; ++i)
    usleep(10000);
  return s;
}

TEST_F(RootTest, PsShowsOnlyTheProcessesOfItsDeviceRoot) {
  TempRoot other;  // sets CAMD_ROOT to the other root for as long as it lives
  const auto [theirs, ours] = start_sleepers(root);
  const std::string table = command_output("ps");
  kill(theirs, SIGKILL);
  kill(ours, SIGKILL);
  waitpid(theirs, nullptr, 0);
  waitpid(ours, nullptr, 0);
  setenv("CAMD_ROOT", other.path().c_str(), 1);
  EXPECT_EQ(table.rfind("  PID USER       VSZ STAT COMMAND\n", 0), 0u) << table;
  EXPECT_NE(table.find(std::to_string(ours) + " root"), std::string::npos) << table;
  EXPECT_NE(table.find("sleep 31"), std::string::npos) << table;
  EXPECT_EQ(table.find("sleep 30"), std::string::npos) << table;
}

TEST_F(RootTest, KillallEndsOnlyTheProcessesOfItsDeviceRoot) {
  TempRoot other;  // sets CAMD_ROOT to the other root for as long as it lives
  const auto [theirs, ours] = start_sleepers(root);
  const int status = camd::test::command_status("killall sleep");
  int ours_status = 0;
  const bool ours_ended = waitpid(ours, &ours_status, 0) == ours;
  const bool theirs_runs = kill(theirs, 0) == 0;
  kill(theirs, SIGKILL);
  waitpid(theirs, nullptr, 0);
  setenv("CAMD_ROOT", other.path().c_str(), 1);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ours_ended && WIFSIGNALED(ours_status) && WTERMSIG(ours_status) == SIGTERM);
  EXPECT_TRUE(theirs_runs) << "another root's process was reached";
}

TEST_F(RootTest, WifiAirComesAndGoesWithTheCameraNamespace) {
  std::string id;
  {
    LanNamespace lan(root);
    if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
    id = lan.id();
    ASSERT_TRUE(lan.add_wifi_air());
    EXPECT_TRUE(ns_exists("air-" + id));
    EXPECT_EQ(lan.in_camera("ip link show ra0 >/dev/null"), 0) << "named as network.json's defaults name it";
    EXPECT_FALSE(root.read("/var/lib/wifi-air/dnsmasq.pid").empty());
    EXPECT_FALSE(lan.add_wifi_air()) << "one air per camera";
  }
  EXPECT_FALSE(ns_exists("air-" + id));
}

}  // namespace
