// The factory tool stand-in as the firmware sees it: a program under the device
// root that reads and writes boot-loader variables given as plain arguments.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_root.h"

// Handed on to the tool, which finds its device root through CAMD_ROOT.
extern char **environ;

namespace {

using camd::test::RootTest;

struct ToolRun {
  // Stays -1 when the pipe or the spawn fails, so a tool that never ran cannot pass for a
  // successful one. Otherwise it is the raw status from waitpid, which is 0 only for a normal exit
  // with code 0.
  int status = -1;
  std::string out;
};

// Runs the tool of the current root with exactly these arguments (no shell).
ToolRun tool(const camd::test::TempRoot &root, const std::vector<std::string> &args) {
  std::string prog = root.host("/opt/ipnc/VD_Factory_Tools");
  std::vector<char *> argv{prog.data()};
  // argv needs writable strings. It points into this copy, which must stay unchanged and alive
  // until the spawn.
  std::vector<std::string> copy = args;
  for (auto &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  ToolRun r;
  if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return r;
  }
  posix_spawn_file_actions_destroy(&fa);
  // The parent has to give up its write end before reading; otherwise read would wait forever for
  // an end of file that its own descriptor holds back.
  close(fds[1]);
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // Waiting comes after the output is drained, since a tool blocked on a full pipe would never
  // exit.
  waitpid(pid, &r.status, 0);
  return r;
}

TEST_F(RootTest, InstalledInEveryFreshRoot) {
  ASSERT_EQ(access(root.host("/opt/ipnc/VD_Factory_Tools").c_str(), X_OK), 0);
  // A fresh camera carries its identity and image versions, but no TF upgrade mark.
  EXPECT_EQ(tool(root, {"mac"}).out, "mac:00:12:41:00:00:01\n");
  EXPECT_NE(tool(root, {"id"}).out.find("id:"), std::string::npos);
  // A variable that was never set prints nothing, not even its name.
  EXPECT_EQ(tool(root, {"sdupdatever"}).out, "");
}

TEST_F(RootTest, WriteIsSeenByTheNextReadAndOnlyForItsKey) {
  struct Case {
    std::string key, value;
  } cases[] = {
      {"vsquashfs", "012"},
      {"id", "it's \"quoted\""},
      {"sdupdatever", "a b  c"},
      {"k1", "$HOME;rm -rf /;`id`"},
      {"k2", "line1\nline2\\n"},
      {"k3", ""},
  };
  // All writes are done before the first read, so a value that damages another entry shows up
  // below. The empty value of k3 must come back as "k3:", which tells it apart from an unknown
  // key.
  for (const auto &c : cases) {
    ToolRun w = tool(root, {c.key, c.value});
    EXPECT_EQ(w.status, 0) << c.key;
    EXPECT_EQ(w.out, "") << c.key;
  }
  for (const auto &c : cases) EXPECT_EQ(tool(root, {c.key}).out, c.key + ":" + c.value + "\n") << c.key;
  // Overwriting keeps the other variables.
  tool(root, {"vsquashfs", "013"});
  EXPECT_EQ(tool(root, {"vsquashfs"}).out, "vsquashfs:013\n");
  EXPECT_EQ(tool(root, {"mac"}).out, "mac:00:12:41:00:00:01\n");
}

TEST_F(RootTest, UnknownKeyPrintsNothingAndBadCallsFail) {
  ToolRun r = tool(root, {"nosuchkey"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Only one or two arguments make a valid call, and the key may be neither empty nor contain '='.
  // An unknown key, in contrast, still exits with 0.
  EXPECT_NE(tool(root, {}).status, 0);
  EXPECT_NE(tool(root, {"a", "b", "c"}).status, 0);
  EXPECT_NE(tool(root, {"a=b", "c"}).status, 0);
  EXPECT_NE(tool(root, {"", "c"}).status, 0);
}

TEST_F(RootTest, LogsEveryCallWithItsArgumentsQuoted) {
  tool(root, {"mac"});
  tool(root, {"id", "a 'b' $c"});
  // Plain words are logged bare. Others are put in single quotes, and a quote inside becomes '\'':
  // close, escaped quote, open again.
  EXPECT_EQ(root.read("/var/log/standins.log"), "VD_Factory_Tools mac\nVD_Factory_Tools id 'a '\\''b'\\'' $c'\n");
}

TEST_F(RootTest, RefusesToRunOutsideADeviceRoot) {
  std::string prog = root.host("/opt/ipnc/VD_Factory_Tools");
  // Copied into a string because the pointer from getenv need not survive unsetenv. The variable
  // is put back before the checks, as the last read needs it.
  std::string saved = getenv("CAMD_ROOT");
  unsetenv("CAMD_ROOT");
  ToolRun r = tool(root, {"mac", "x"});
  setenv("CAMD_ROOT", saved.c_str(), 1);
  EXPECT_NE(r.status, 0);
  // The refused call was a write, so the old value shows that nothing was stored.
  EXPECT_EQ(tool(root, {"mac"}).out, "mac:00:12:41:00:00:01\n");
}

}  // namespace
