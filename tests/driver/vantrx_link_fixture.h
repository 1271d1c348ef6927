#pragma once
// The vantrx module over the chip board with its radio, on the simulated air
// with a scripted peer at the far end: the whole packet path from the ioctls
// through the chip model to the air and back.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "air_rig.h"
#include "devnode.h"
#include "devnode_host.h"
#include "wait_until.h"
#include "host_kernel.h"
#include "radio.h"
#include "temp_root.h"
#include "vantrx_module.h"
#include "vantrx_user.h"

namespace camd::vantrx_test {

using namespace camd::vantrx_user;

inline constexpr uint32_t kChipId = 0x0C0A0001;
inline constexpr uint32_t kPeerId = 0x0B0B0002;
inline constexpr uint8_t kRegRfCh = 0x04;
inline constexpr uint8_t kRegLmacId = 0x21;
inline constexpr uint8_t kRegConfig2 = 0x01;
inline constexpr uint8_t kRegConfig4 = 0x36;
inline constexpr uint8_t kConfig4TxMode = 0x08;

// The chip's own slot length and ACK window unless a test needs others: the
// air keeps its own time, so they hold on a loaded machine as well.
using LinkOptions = test::AirRigOptions;

// Slots for the RF link library's management sends, which wait 250 ms for
// their report: a slot and the ACK window fit into that.
inline LinkOptions management_link_options() {
  LinkOptions o;
  o.slot_us = 100000;
  o.ack_timeout_us = 80000;
  return o;
}

// One line of /proc/vantrx/info's "DMA buf:[big/small], req:n" and queue depths.
struct Depths {
  unsigned big = 0, small = 0, req = 0;
  unsigned tx[4] = {}, wait_ack = 0, rx[4] = {};
  unsigned long long received = 0;  // RX FIFO reads
};

// A radio that, once armed, shows the receive bit with nothing in its FIFO: the
// driver then reads a head without payload (a receive fault).
class PhantomRadio : public radio::Radio {
 public:
  using Radio::Radio;
  std::atomic<bool> armed{false};
  std::optional<uint32_t> read_register(uint8_t reg) override {
    auto v = Radio::read_register(reg);
    if (reg == 0x02 && v && armed.exchange(false)) return *v | 0x08;
    return v;
  }
};

class LinkTest : public test::RootTest {
 protected:
  virtual LinkOptions options() const { return {}; }
  // The camera's mode (TX); a test may run the chip as a master.
  virtual bool tx_mode() const { return true; }

  // The chip's radio half (a test may bring its own variant).
  virtual std::unique_ptr<radio::Radio> make_radio(const air::AirConfig &c) {
    return std::make_unique<radio::Radio>(c);
  }

  void SetUp() override {
    LinkOptions o = options();
    o.peer_id = kPeerId;
    rig_ = std::make_unique<test::AirRig>(o, [this](const air::AirConfig &c) { return make_radio(c); });
    radio_ = &rig_->radio();
    peer_ = &rig_->peer();
    ASSERT_EQ(kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit), 0) << kernel::log_text();
    main_ = devnode_open("/dev/vantrx_spi", O_RDWR | O_SYNC);
    ASSERT_GE(main_, 0);
    ASSERT_EQ(reg_set(main_, 0, kRegLmacId, kChipId, 4), 0);
    ASSERT_EQ(reg_set(main_, 0, kRegRfCh, 0, 1), 0);
    ASSERT_EQ(reg_set(main_, 0, kRegConfig4, tx_mode() ? kConfig4TxMode : 0, 1), 0);
  }

  void TearDown() override {
    for (int fd : extra_) devnode_close(fd);
    if (main_ >= 0) devnode_close(main_);
    kernel::rmmod("vantrx");
    rig_.reset();
  }

  int open_node(const char *path) {
    int fd = devnode_open(path, O_RDWR | O_SYNC);
    if (fd >= 0) extra_.push_back(fd);
    return fd;
  }

  // A packet from the camera on a channel, with the given body.
  TxResult send(int chan, std::span<const uint8_t> body, uint32_t need_ack = 0, bool ack_request = true,
                uint32_t timeout_ms = 2000, int fd = -1) {
    TxRequest r;
    r.type = kTypeOf[chan];
    r.src = kChipId;
    r.dst = kPeerId;
    r.ack_request = ack_request;
    r.need_ack = need_ack;
    r.timeout_ms = timeout_ms;
    r.payload = body;
    return transmit(fd < 0 ? main_ : fd, kTxCode[chan], r);
  }

  std::string info() { return kernel::proc_read("/proc/vantrx/info"); }

  Depths depths() {
    Depths d;
    std::string s = info();
    auto at = [&](const char *key) -> const char * {
      size_t p = s.find(key);
      return p == std::string::npos ? "" : s.c_str() + p + std::strlen(key);
    };
    std::sscanf(at("\nreceive:"), "%llu", &d.received);
    std::sscanf(at("DMA buf:["), "%u/%u], req:%u", &d.big, &d.small, &d.req);
    std::sscanf(at("T Fifo ["), "%u/%u/%u/%u] [%u]", &d.tx[0], &d.tx[1], &d.tx[2], &d.tx[3], &d.wait_ack);
    std::sscanf(at("R Fifo ["), "%u/%u/%u/%u", &d.rx[0], &d.rx[1], &d.rx[2], &d.rx[3]);
    return d;
  }

  // Everything back in the pools and no queue holding anything.
  bool idle() {
    Depths d = depths();
    unsigned q = d.req + d.wait_ack;
    for (int i = 0; i < 4; ++i) q += d.tx[i] + d.rx[i];
    return d.big == 64 && d.small == 64 && q == 0;
  }

  template <typename Pred>
  static bool eventually(Pred p, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return test::wait_until(p, limit, std::chrono::milliseconds(1));
  }

  std::unique_ptr<test::AirRig> rig_;
  radio::Radio *radio_ = nullptr;
  air::AirPeer *peer_ = nullptr;
  int main_ = -1;
  std::vector<int> extra_;
};

}  // namespace camd::vantrx_test
