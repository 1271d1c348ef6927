/*
 * Checks the file digest against fixed vectors, then against the in-memory Md5 class for sizes
 * around the read block, and last its failures. A separate test starts a thread with
 * pthread_create_4m and lets it report its own stack size.
 */
#include "md5.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"
#include "thread_utils.h"

namespace {

using camd::test::RootTest;

TEST_F(RootTest, FileMd5MatchesRfc1321Vectors) {
  struct Case {
    std::string content;
    const char *digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    root.write("/tmp/md5.bin", c.content);
    // Room for 32 hex digits and the terminator.
    char out[33];
    ASSERT_EQ(Compute_file_md5("/tmp/md5.bin", out), 0);
    EXPECT_STREQ(out, c.digest);
  }
}

TEST_F(RootTest, FileMd5AcrossReadBlocks) {
  // Sizes at and around the 1024-byte read block give the digest of the bytes.
  for (size_t size : {1023u, 1024u, 1025u, 2048u, 5000u}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // The pattern is binary: at i = 219 the value is 1536, a multiple of 256, so a zero byte falls
    // inside the data and must not end the read.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
    root.write("/tmp/md5.bin", content);
    camd::Md5 md5;
    // One update over the whole buffer gives the reference; the file of 1025 bytes needs a full
    // block and one byte more to match it.
    md5.update(content.data(), content.size());
    char want[33];
    camd::md5_hex(md5.final(), want);
    char out[33];
    ASSERT_EQ(Compute_file_md5("/tmp/md5.bin", out), 0);
    EXPECT_STREQ(out, want);
  }
}

TEST_F(RootTest, FileMd5Failures) {
  char out[33] = "untouched";
  EXPECT_EQ(Compute_file_md5("/tmp/not-there", out), -1);
  EXPECT_EQ(Compute_file_md5("/tmp", out), -1);  // a folder cannot be read
  EXPECT_EQ(Compute_file_md5(nullptr, out), -1);
  EXPECT_EQ(Compute_file_md5("/tmp/not-there", nullptr), -1);
}

void *report_stack(void *arg) {
  pthread_attr_t attr;
  // Asks for the attributes of the running thread, so the size is that of the stack it really has.
  pthread_getattr_np(pthread_self(), &attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  *static_cast<size_t *>(arg) = size;
  return nullptr;
}

TEST(ThreadUtils, Create4mGivesFourMebibyteStack) {
  pthread_t t;
  size_t size = 0;
  ASSERT_EQ(pthread_create_4m(&t, report_stack, &size), 0);
  // The thread writes size through its argument, so it may be read only after the join.
  pthread_join(t, nullptr);
  EXPECT_GE(size, 0x400000u);
  EXPECT_LT(size, 0x500000u);
  EXPECT_EQ(pthread_create_4m(nullptr, report_stack, &size), -1);
}

}  // namespace
