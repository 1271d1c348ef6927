/*
 * Checks the file and folder tests and the space query on paths below the test's root, with
 * missing and null arguments.
 */
#include "file_utils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_root.h"

namespace {

using camd::test::RootTest;

TEST_F(RootTest, ExistenceTests) {
  root.write("/mnt/config/plain.txt", "x");
  struct Case {
    const char *path;
    int file;
    int dir;
  };
  // is_file_exist accepts a folder too, so "/mnt/config" gives 0 from both calls; only
  // is_dir_exist tells the two apart.
  const Case cases[] = {
      {"/mnt/config/plain.txt", 0, -1},
      {"/mnt/config", 0, 0},
      {"/mnt/config/missing", -1, -1},
      {nullptr, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    EXPECT_EQ(is_file_exist(c.path), c.file);
    EXPECT_EQ(is_dir_exist(c.path), c.dir);
  }
  // A path that is already mapped is not mapped again.
  EXPECT_EQ(is_file_exist(root.host("/mnt/config/plain.txt").c_str()), 0);
}

TEST_F(RootTest, SpaceInfo) {
  tf_space_info info{};
  get_system_tf_info("/mnt", &info);
  EXPECT_GT(info.total_bytes, 0u);
  EXPECT_LE(info.avail_bytes, info.total_bytes);
  EXPECT_LE(info.free_bytes, info.total_bytes);

  // Filled with a pattern so that the zeros below must come from the failed query.
  std::memset(&info, 0x5a, sizeof info);
  get_system_tf_info("/mnt/not/there", &info);
  EXPECT_EQ(info.total_bytes, 0u);
  EXPECT_EQ(info.free_bytes, 0u);

  // A null path, unlike a missing one, leaves the structure as it was.
  std::memset(&info, 0x5a, sizeof info);
  get_system_tf_info(nullptr, &info);
  EXPECT_EQ(info.total_bytes, 0x5a5a5a5a5a5a5a5aULL);
  get_system_tf_info("/mnt", nullptr);
}

}  // namespace
