// The received byte count of an interface from the kernel's "/proc/net/dev",
// in each of its three formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wired_handle.h"

namespace {

const std::string kHeader1 = "Inter-|   Receive                                                |  Transmit\n";
// Names 8 received and 8 sent columns, so a full row in this format has 16 values. The next two
// formats have 6 + 7 = 13 and 5 + 6 = 11.
const std::string kModern =
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";
const std::string kNoCompressed = " face |bytes    packets errs drop fifo frame|bytes    packets errs drop fifo colls carrier\n";
const std::string kOld = " face |packets errs drop fifo frame|packets errs drop fifo colls carrier\n";

int64_t parse(const std::string &text, const char *name) {
  // The cast only satisfies the signature of fmemopen: a stream opened with "r" does not write to
  // the buffer.
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  const int64_t n = wired_rx_bytes_parse(f, name);
  std::fclose(f);
  return n;
}

TEST(WiredRxBytes, ReadsTheInterfacesReceivedBytes) {
  const struct {
    const char *what;
    std::string text;
    const char *name;
    // -1 means that no count could be read, while 0 is also the answer for a known interface whose
    // format has no byte column: the 7 in that row counts packets. The large counter is 2^32 + 5,
    // of which 5 remains. A Linux interface name has at most 15 characters, so one of 16 is not
    // matched.
    int64_t want;
  } cases[] = {
      {"modern", kHeader1 + kModern + "    lo:  100 2 0 0 0 0 0 0 100 2 0 0 0 0 0 0\n  eth0: 123456 7 0 0 0 0 0 0 99 1 0 0 0 0 0 0\n",
       "eth0", 123456},
      {"no leading blanks", kHeader1 + kModern + "eth0:42 7 0 0 0 0 0 0 99 1 0 0 0 0 0 0\n", "eth0", 42},
      {"low 32 bits of a large counter", kHeader1 + kModern + "  eth0: 4294967301 7 0 0 0 0 0 0 99 1 0 0 0 0 0 0\n",
       "eth0", 5},
      {"without compressed columns", kHeader1 + kNoCompressed + "  eth0: 777 7 0 0 0 0 99 1 0 0 0 0 0\n", "eth0", 777},
      {"without byte counts", kHeader1 + kOld + "  eth0: 7 0 0 0 0 1 0 0 0 0 0\n", "eth0", 0},
      {"interface missing", kHeader1 + kModern + "    lo:  100 2 0 0 0 0 0 0 100 2 0 0 0 0 0 0\n", "eth0", -1},
      {"too few values", kHeader1 + kModern + "  eth0: 1 2 3\n", "eth0", -1},
      {"prefix of another name", kHeader1 + kModern + " eth00: 5 7 0 0 0 0 0 0 99 1 0 0 0 0 0 0\n", "eth0", -1},
      {"name of 16 characters", kHeader1 + kModern + "abcdefghijklmnop: 5 7 0 0 0 0 0 0 99 1 0 0 0 0 0 0\n",
       "abcdefghijklmnop", -1},
      {"no header", "", "eth0", -1},
  };
  for (const auto &c : cases) EXPECT_EQ(parse(c.text, c.name), c.want) << c.what;
}

}  // namespace
