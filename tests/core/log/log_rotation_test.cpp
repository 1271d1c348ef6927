/*
 * Checks when the logger turns its file into an upload copy, and who gets or removes that copy.
 * Cases write lines of a known 100 bytes, so file sizes follow from line counts, then poll until
 * the callback has run on its own thread. Callbacks and test bodies share the recorded uploads and
 * thread name under g_mutex; poll without holding that lock, because the predicates that read them
 * take it.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "device_root.h"
#include "log_fixture.h"

namespace camd::test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Upload copies handed to the callback; the callback keeps the files.
std::mutex g_mutex;
std::vector<std::pair<std::string, int>> g_uploads;

void keep_upload(const char *path, int size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_uploads.emplace_back(path, size);
}

// Name of the thread that ran the last callback of note_thread_name.
std::string g_upload_thread;

void note_thread_name(const char *path, int) {
  // PR_GET_NAME fills up to 16 bytes, terminator included, so a smaller buffer could be overrun.
  char name[16] = {0};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  unlink(path);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_upload_thread = name;
}

size_t upload_count() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uploads.size();
}

// Polls every 10 ms for up to 500 rounds, about 5 seconds, and looks once more at the end so that
// a result arriving during the last sleep still counts.
bool wait_for(const std::function<bool()> &done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

std::vector<std::string> upload_copies(const TempRoot &root) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(root.host("/tmp"))) {
    const std::string name = e.path().filename().string();
    // The suffix has 11 characters; checking the size first keeps the subtraction from wrapping
    // around on shorter names.
    if (name.size() > 11 && name.substr(name.size() - 11) == ".upload.log") names.push_back(name);
  }
  return names;
}

// Writes count lines of 100 bytes each into the file.
void write_lines(int count) {
  // The sum is 23 for the stamp, 7 for the level word with its spaces, 13 for [write_lines], 6 for
  // the bracketed four-digit number, 50 digits and a newline. Renaming this function changes it
  // and breaks the sizes expected below.
  for (int i = 0; i < count; ++i) LOG_E("%050d", i);  // stamp, level word and function make it 100 bytes
}

class LogRotationTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // The list is global and would otherwise carry uploads over from an earlier case.
      g_uploads.clear();
    }
  }
};

TEST_F(LogRotationTest, FilePastItsLimitBecomesAnUploadCopy) {
  struct Case {
    int max_size;
    int limit;
  };
  // A limit of 0 or below stands for 51200 bytes, that is 512 lines; the limit of 1000 takes 10.
  for (Case c : {Case{1000, 1000}, Case{0, 51200}, Case{-5, 51200}}) {
    SCOPED_TRACE(c.max_size);
    std::filesystem::remove(root.host(kLog));
    ASSERT_EQ(wall_set_ms(kNowMs), 0);
    ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, c.max_size), 0);
    ASSERT_EQ(utils_log_param_set(5, 5, c.max_size, 0, keep_upload), 0);
    const size_t before = upload_count();
    const int lines_to_limit = c.limit / 100;
    write_lines(lines_to_limit);  // exactly at the limit: not past it
    EXPECT_EQ(log_text().size(), static_cast<size_t>(c.limit));
    EXPECT_EQ(upload_count(), before);
    write_lines(1);               // past it: rotated
    ASSERT_TRUE(wait_for([&] { return upload_count() == before + 1; }));
    EXPECT_EQ(log_text(), "");
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto &[path, size] = g_uploads.back();
    // The line that crosses the limit goes into the copy too: 1000 + 100 = 1100 bytes.
    EXPECT_EQ(size, c.limit + 100);
    // Named by the local time of the copy (a slow machine may be a second on).
    EXPECT_EQ(path.substr(0, path.size() - 13), root.host("/tmp/2024-03-05_15_08_"));
    EXPECT_EQ(path.substr(path.size() - 11), ".upload.log");
    EXPECT_EQ(root.read(camera_path(path)).size(), static_cast<size_t>(c.limit + 100));
    utils_log_uninit();
  }
}

TEST_F(LogRotationTest, OnlyTheNewestUploadCopyIsKept) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 1000), 0);
  ASSERT_EQ(utils_log_param_set(5, 5, 1000, 0, keep_upload), 0);
  write_lines(11);
  ASSERT_TRUE(wait_for([] { return upload_count() == 1; }));
  ASSERT_EQ(wall_set_ms(kNowMs + 61000), 0);  // the next copy gets another name
  write_lines(11);
  ASSERT_TRUE(wait_for([] { return upload_count() == 2; }));
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string newest = std::filesystem::path(g_uploads.back().first).filename().string();
  EXPECT_EQ(newest.substr(0, 17), "2024-03-05_15_09_");
  // keep_upload leaves the first copy in place, so it is the logger that removed it.
  EXPECT_EQ(upload_copies(root), std::vector<std::string>{newest});
}

TEST_F(LogRotationTest, ForcedRotationWithCallback) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 0), 0);
  write_lines(3);
  EXPECT_EQ(upload_count(), 0u);
  // The fourth argument forces the rotation: 300 bytes are far below the 51200 limit.
  ASSERT_EQ(utils_log_param_set(5, 5, 0, 1, keep_upload), 0);
  ASSERT_TRUE(wait_for([] { return upload_count() == 1; }));
  EXPECT_EQ(log_text(), "");
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_uploads.back().second, 300);
}

TEST_F(LogRotationTest, CallbackRunsOnThreadNamedLogFuncCallback) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 0), 0);
  write_lines(1);
  ASSERT_EQ(utils_log_param_set(5, 5, 0, 1, note_thread_name), 0);
  ASSERT_TRUE(wait_for([] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_upload_thread.empty();
  }));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_upload_thread, "log_func_callba");  // the kernel keeps 15 characters
}

TEST_F(LogRotationTest, ForceWithoutCallbackDoesNotRotate) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 0), 0);
  write_lines(3);
  ASSERT_EQ(utils_log_param_set(5, 5, 0, 1, nullptr), 0);
  EXPECT_EQ(log_text().size(), 300u);
  EXPECT_TRUE(upload_copies(root).empty());
}

TEST_F(LogRotationTest, CopyWithoutCallbackIsDeleted) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 1000), 0);
  // Capture starts before the writes, since the upload thread may print at once.
  CaptureStdout();
  write_lines(11);
  // The copy was made before write_lines returned; the upload thread says which
  // copy it deletes, then deletes it.
  EXPECT_EQ(log_text(), "");
  // Kept in a variable rather than asserted, so the capture is closed even when the wait runs out.
  const bool gone = wait_for([&] { return upload_copies(root).empty(); });
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(gone);
  const std::string said = "s_utils_log.cb:(nil), unlink " + root.host("/tmp/2024-03-05_15_08_");
  EXPECT_NE(out.find(said), std::string::npos) << out;
}

TEST_F(LogRotationTest, FailedCopyKeepsTheFileGrowing) {
  // No /tmp folder: the copy cannot be made, so the log keeps its lines.
  const char *log = "/mnt/log/system.log";
  std::filesystem::remove_all(root.host("/tmp"));
  root.write("/tmp", "not a folder");
  ASSERT_EQ(utils_log_init(log, 5, 5, 1, 1000), 0);
  ASSERT_EQ(utils_log_param_set(5, 5, 1000, 0, keep_upload), 0);
  write_lines(15);
  EXPECT_EQ(root.read(log).size(), 1500u);
  usleep(20000);
  EXPECT_EQ(upload_count(), 0u);
}

TEST_F(LogRotationTest, ConcurrentWritersNeverLoseOrSplitLines) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 1000000), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([] { write_lines(200); });
  for (auto &th : threads) th.join();
  const std::string text = log_text();
  EXPECT_EQ(text.size(), 800u * 100u);
  size_t lines = 0;
  // The lines have equal length, so a newline at offset 99 of each 100-byte slot shows that
  // writers did not interleave within a line.
  for (size_t pos = 0; pos < text.size(); pos += 100) {
    EXPECT_EQ(text[pos + 99], '\n');
    ++lines;
  }
  EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace camd::test
