// The recorder simulator as a program, against the camera's end of the link:
// it shows the link come up, takes commands on standard input and ends with a
// summary per station.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/rf_api.h"
#include "vantrx_fixture.h"
#include "vantrx_link_fixture.h"

// Handed to posix_spawn so that the program runs with the test's own environment.
extern char **environ;

namespace camd::recsim {
namespace {

using namespace std::chrono_literals;
using vantrx_test::kChipId;
constexpr uint32_t kMaster = 0x0B0B0003;

// The program with pipes on its standard input and output.
class Program {
 public:
  // Any failure leaves pid_ at -1, which running() reports; tests assert on it before they talk to
  // the program.
  explicit Program(const std::vector<std::string> &args) {
    int in[2], out[2];
    // Close-on-exec keeps the raw pipe ends out of the program; the copies made by dup2 below do
    // not carry the flag. Otherwise the program would hold the write end of its own input and
    // could never see it end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    // Errors and usage share the pipe with normal output, so line() sees both in the order they
    // were written.
    posix_spawn_file_actions_adddup2(&fa, out[1], STDERR_FILENO);
    std::string path = test::TempRoot::binary_dir() + "/bin/recorder_sim";
    std::vector<char *> argv{path.data()};
    // argv wants writable char pointers, and args is const. The copy must outlive the posix_spawn
    // call, since argv points into it.
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and may leave pid_ undefined on failure, hence the reset
    // to -1.
    if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The program's ends are closed here. With out[1] still open in the test, read() would never
    // report the end of output after the program exits.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // Ends a program that a failed assertion left running. After a successful wait_exit() pid_ is
  // -1, so no signal goes to a process id that may have been reused.
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_exit();
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  bool running() const { return pid_ > 0; }
  void say(const std::string &line) { (void)!write(in_, (line + "\n").data(), line.size() + 1); }
  // The next line, or nullopt at the end of output or when the wait runs out.
  std::optional<std::string> line(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // One read can bring several lines or part of one. Complete lines are served from buf_
      // before the pipe is polled again, and a partial line stays there for the next call.
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        seen_ += l + "\n";
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      struct pollfd p = {out_, POLLIN, 0};
      // A time-out or an interrupted poll goes back to the top, where the deadline decides whether
      // to give up.
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char b[512];
      ssize_t n = read(out_, b, sizeof(b));
      if (n <= 0) return std::nullopt;
      buf_.append(b, size_t(n));
    }
  }
  // Reads lines until one contains text.
  bool until(const std::string &text, std::chrono::milliseconds limit) {
    // One deadline covers all lines: each line() call gets only the time that is left, so steady
    // output cannot stretch the wait. Lines passed over are consumed, and a later until() cannot
    // find them; seen() still has them.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto l = line(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (!l) return false;
      if (l->find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Blocks until the program ends, so it is called once the output has shown that the end is near.
  // Gives -1 for a program ended by a signal.
  int wait_exit() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string &seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buf_;
  std::string seen_;
};

class RecorderSimProgramTest : public vantrx_test::LinkTest {
 protected:
  vantrx_test::LinkOptions options() const override { return vantrx_test::management_link_options(); }
  // The camera's end runs inside this process, started by rf_slave_init(), so it is shut down
  // before the fixture below it is taken apart.
  void TearDown() override {
    rf_cleanup();
    LinkTest::TearDown();
  }
};

TEST_F(RecorderSimProgramTest, ShowsTheLinkComeUpAndTakesCommands) {
  char id[16], station[16], peer[32];
  std::snprintf(id, sizeof(id), "%#x", kMaster);
  std::snprintf(station, sizeof(station), "%#x", kChipId);
  std::snprintf(peer, sizeof(peer), "peer_port=%u", radio_->air().port());
  Program sim({"--id", id, "--station", station, peer});
  ASSERT_TRUE(sim.running());
  auto head = sim.line(30s);
  ASSERT_TRUE(head.has_value());
  unsigned port = 0;
  // The first line carries the time and the master's id, both skipped by the starred conversions;
  // only the port is stored, so a match returns 1.
  ASSERT_EQ(std::sscanf(head->c_str(), "%*f recorder_sim: master %*x on port %u", &port), 1) << *head;
  // The program got the radio's port as an argument, but the radio can learn the program's only
  // from that first line. It is set before the slave starts, so the slave's first packets have
  // somewhere to go.
  radio_->air().set_peer(uint16_t(port));

  ASSERT_EQ(rf_slave_init(kChipId), 0);
  ASSERT_EQ(rf_set_remote_id(&kMaster, 1), 0);
  EXPECT_TRUE(sim.until("station 0xc0a0001: link up", 60s)) << sim.seen();
  EXPECT_TRUE(test::wait_until([] { return rf_get_link_status(kMaster) == 1; }, 30s));
  // The beacon and poll lines passed by while until() waited for the link, so they are looked up
  // in seen() rather than waited for.
  EXPECT_NE(sim.seen().find("beacon, slot "), std::string::npos);
  EXPECT_NE(sim.seen().find("poll 0xc0a0001, slot index 0, seqn "), std::string::npos);

  // Read before the command is sent; the stop has to raise the count above this value.
  int resets = rig_->board().chip().reset_count();
  sim.say("stop 0xc0a0001");
  EXPECT_TRUE(sim.until("stop to 0xc0a0001", 30s)) << sim.seen();
  EXPECT_TRUE(test::wait_until([&] { return rig_->board().chip().reset_count() > resets; }, 30s));
  sim.say("quit");
  // The earlier "link up" line begins the same way but is already consumed, so a match needs a new
  // line for this station.
  EXPECT_TRUE(sim.until("station 0xc0a0001: ", 30s)) << sim.seen();
  EXPECT_EQ(sim.wait_exit(), 0);
}

TEST_F(RecorderSimProgramTest, WrongArgumentsShowTheUsage) {
  Program sim({"--bogus", "1"});
  ASSERT_TRUE(sim.running());
  EXPECT_TRUE(sim.until("usage: recorder_sim", 30s)) << sim.seen();
  EXPECT_EQ(sim.wait_exit(), 2);
}

// Script mode: the lines run in order, paced by its own lines, and a script
// that ends with quit ends the program; a wrong pacing line is refused.
TEST(RecorderSimScript, RunsItsLinesInOrderThenQuits) {
  test::TempRoot root;
  // No camera is on the air, so "wait login 0.3" runs into its limit. "bogus" must then still be
  // run, and its failure must not keep "quit" from being reached.
  root.write("/script", "help\nsleep 0.2\nmic 3\nwait login 0.3\nbogus\nquit\n");
  Program sim({"--script", root.host("/script"), "--progress-ms", "0"});
  ASSERT_TRUE(sim.running());
  EXPECT_TRUE(sim.until("recorder: 0 log-ins", 30s)) << sim.seen();
  EXPECT_EQ(sim.wait_exit(), 0);
  const std::string &out = sim.seen();
  const size_t help = out.find("> help"), listed = out.find("video vga|hd|fullhd|shd|qhd"),
               mic = out.find("sent mic volume 3"), unknown = out.find("unknown command: bogus"),
               quit = out.find("> quit");
  // Checking quit alone is enough: npos is the largest size_t, so any earlier text that is missing
  // fails the comparison in which it should be the smaller.
  ASSERT_NE(quit, std::string::npos) << out;
  EXPECT_LT(help, listed) << out;
  EXPECT_LT(listed, mic) << out;
  EXPECT_LT(mic, unknown) << out;
  EXPECT_LT(unknown, quit) << out;

  root.write("/bad", "sleep soon\n");
  Program bad({"--script", root.host("/bad")});
  EXPECT_TRUE(bad.until("recorder_sim: script line 1: sleep soon", 30s)) << bad.seen();
  EXPECT_EQ(bad.wait_exit(), 2);
}

}  // namespace
}  // namespace camd::recsim
