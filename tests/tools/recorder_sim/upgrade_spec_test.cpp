// The words of the console's "upgrade" command: what is taken and what is
// refused.
#include <gtest/gtest.h>

#include "upgrade_sender.h"

namespace camd::recsim {
namespace {

TEST(UpgradeWords, AreTakenOrRefused) {
  UpgradeOptions o;
  ASSERT_EQ(parse_upgrade_words({"block=512", "loss=0.05", "skip=3,4,0x11", "md5=upper", "version=v2", "seed=9"}, &o),
            std::nullopt);
  EXPECT_EQ(o.block_size, 512u);
  EXPECT_DOUBLE_EQ(o.loss, 0.05);
  EXPECT_EQ(o.skip, (std::set<uint32_t>{3, 4, 17}));
  EXPECT_EQ(o.md5, Md5Mode::kUpperCase);
  EXPECT_EQ(o.version, "v2");
  EXPECT_EQ(o.seed, 9u);

  for (const char *bad : {"block", "block=x", "block=0x100000000", "loss=1", "loss=-0.1", "loss=0.1x", "skip=0",
                          "skip=3,,4", "md5=lower", "colour=red"}) {
    SCOPED_TRACE(bad);
    UpgradeOptions p;
    EXPECT_NE(parse_upgrade_words({bad}, &p), std::nullopt);
  }
}

}  // namespace
}  // namespace camd::recsim
