#pragma once
// The host's TF card slot for a test (platform/host/tfcard/tfcard.sh): inserts
// a card image formatted by mkfs.fat into the device root, mounts it as the
// camera's hot-plug helper does and sends the kernel's card events; removes
// it again.
#include <string>

#include "temp_root.h"

namespace camd::test {

class CardSlot {
 public:
  // The mount point the firmware expects by default.
  static constexpr const char *kMountPoint = "/opt/httpServer/lighttpd/htdocs/sd";

  explicit CardSlot(const TempRoot &root) : root_(root) {}

  // tfcard.sh insert with its options ("--ro", "--no-mount", "--blank",
  // "--locked", "--at DIR"); true when it succeeded.
  bool insert(const std::string &options = "") const;
  bool remove(const std::string &options = "") const;

 private:
  bool run(const std::string &args) const;
  const TempRoot &root_;
};

}  // namespace camd::test
