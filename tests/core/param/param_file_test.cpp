// The shared save path of the parameter files: crash safety and concurrent saves.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "param_file.h"
#include "temp_root.h"

namespace {

constexpr const char *kMain = "/mnt/config/json/t.json";
constexpr const char *kBackup = "/mnt/config/json/t.json.bck";

class ParamFile : public camd::test::RootTest {
 protected:
  void TearDown() override { camd::param_file_set_rename_hook({}); }
};

TEST_F(ParamFile, SavesMainAndBackupAndLeavesNoTemporaryFile) {
  ASSERT_EQ(camd::param_file_save("/mnt/config/new/deeper/t.json", "/mnt/config/new/deeper/t.json.bck", "{}\n"),
            0);
  EXPECT_EQ(root.read("/mnt/config/new/deeper/t.json"), "{}\n");
  EXPECT_EQ(root.read("/mnt/config/new/deeper/t.json.bck"), "{}\n");
  EXPECT_FALSE(root.exists("/mnt/config/new/deeper/t.json.tmp"));

  // No backup asked for: none written.
  ASSERT_EQ(camd::param_file_save("/mnt/config/json/solo.json", nullptr, "x"), 0);
  EXPECT_EQ(root.read("/mnt/config/json/solo.json"), "x");
  EXPECT_FALSE(root.exists("/mnt/config/json/solo.json.bck"));
}

TEST_F(ParamFile, FailuresAreReported) {
  // The folder cannot be made: a file holds its name.
  root.write("/mnt/blocked", "");
  EXPECT_EQ(camd::param_file_save("/mnt/blocked/t.json", "/mnt/blocked/t.json.bck", "{}"), -1);
  EXPECT_EQ(camd::param_file_save(nullptr, kBackup, "{}"), -1);
  // A folder in the place of the main file: the backup is still written.
  root.write("/mnt/config/json/t.json/inside", "");
  EXPECT_EQ(camd::param_file_save(kMain, kBackup, "{}"), -1);
  EXPECT_EQ(root.read(kBackup), "{}");
}

// A process that dies after the temporary file is written and before the
// rename leaves the old file whole; the file already renamed is whole-new.
TEST_F(ParamFile, CrashBeforeRenameLeavesTheOldFileWhole) {
  const std::string old_text(5000, 'o');
  const std::string new_text(9000, 'n');
  struct Case {
    const char *dies_before;  // the rename the process does not reach
    std::string main_after;
    std::string backup_after;
  };
  const Case cases[] = {
      {kMain, old_text, old_text},
      {kBackup, new_text, old_text},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dies_before);
    ASSERT_EQ(camd::param_file_save(kMain, kBackup, old_text), 0);
    pid_t pid = fork();
    if (pid == 0) {
      std::string target = c.dies_before;
      camd::param_file_set_rename_hook([target](const char *t) {
        if (target == t) _exit(0);
      });
      camd::param_file_save(kMain, kBackup, new_text);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(root.read(kMain), c.main_after);
    EXPECT_EQ(root.read(kBackup), c.backup_after);
    // The next save replaces what the crash left.
    ASSERT_EQ(camd::param_file_save(kMain, kBackup, new_text), 0);
    EXPECT_EQ(root.read(kMain), new_text);
    EXPECT_EQ(root.read(kBackup), new_text);
  }
}

// Two threads saving at once never mix their texts, a reader never sees a
// partial file, and the main file and its backup end with the same save.
TEST_F(ParamFile, ConcurrentSavesNeverMix) {
  const std::string a(60000, 'a');
  const std::string b(40000, 'b');
  ASSERT_EQ(camd::param_file_save(kMain, kBackup, a), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      auto text = camd::param_file_read(kMain, 100000);
      if (!text || (*text != a && *text != b)) bad++;
    }
  });
  auto saver = [&](const std::string &text) {
    for (int i = 0; i < 100; i++)
      if (camd::param_file_save(kMain, kBackup, text) != 0) bad++;
  };
  std::thread t1(saver, a);
  std::thread t2(saver, b);
  t1.join();
  t2.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  const std::string main_text = root.read(kMain);
  EXPECT_TRUE(main_text == a || main_text == b);
  EXPECT_EQ(root.read(kBackup), main_text);
}

TEST_F(ParamFile, ReadRefusesFilesLongerThanItsLimit) {
  root.write(kMain, std::string(100, 'x'));
  EXPECT_EQ(camd::param_file_read(kMain, 100), std::string(100, 'x'));
  EXPECT_EQ(camd::param_file_read(kMain, 99), std::nullopt);
  EXPECT_EQ(camd::param_file_read("/mnt/config/json/missing.json", 100), std::nullopt);
  EXPECT_EQ(camd::param_file_read(nullptr, 100), std::nullopt);
  root.write(kBackup, "");
  EXPECT_EQ(camd::param_file_read(kBackup, 100), std::string());
}

}  // namespace
