// The ring of received USER messages.
#include "pairing/rf_pairing.h"

// Keeps messages in arrival order under one mutex; the next free slot is (read_ + count_) % 4, so
// read_ 3 and count_ 2 write slot 1.
int RfPairingQueue::try_push(const RfPairingMsg &m) {
  std::lock_guard lock(mu_);
  if (count_ == kCapacity) return -1;
  ring_[(read_ + count_) % kCapacity] = m;
  ++count_;
  return 0;
}

int RfPairingQueue::try_pop(RfPairingMsg *out) {
  std::lock_guard lock(mu_);
  if (count_ == 0) return -1;
  if (out != nullptr) *out = ring_[read_];
  read_ = (read_ + 1) % kCapacity;
  --count_;
  return 0;
}

void RfPairingQueue::clear() {
  std::lock_guard lock(mu_);
  read_ = 0;
  count_ = 0;
}
