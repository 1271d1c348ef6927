#pragma once
// The four vantrx nodes answered by a scripted stand-in instead of the driver:
// the library's descriptors, headers and result mapping can be checked byte by
// byte and every driver result (errors, time-outs, overruns, odd packets) can
// be produced on demand. Records what was sent and counts opens per node.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devnode.h"
#include "devnode_host.h"
#include "lmac/lmac_dev.h"
#include "temp_root.h"
#include "vantrx_ioctl.h"

namespace camd::rflink_test {

inline const char *const kNodes[4] = {"/dev/vantrx_spi", "/dev/vantrx_spi.video", "/dev/vantrx_spi.audio",
                                      "/dev/vantrx_spi.smsg"};

// One transmit as the node saw it.
struct SentPacket {
  unsigned long code = 0;
  vantrx_tx_desc desc{};
  std::vector<uint8_t> header;   // the 24-byte header area
  std::vector<uint8_t> payload;  // payload_len bytes
};

// What the next receive answers.
struct RxReply {
  int rc = 0;                  // negative errno for a failing ioctl
  std::vector<uint8_t> bytes;  // the stored packet
  uint32_t timed_out = 0;
  uint32_t overrun = 0;
  uint32_t length = UINT32_MAX;  // reported length (default: bytes.size())
};

struct NodeScript {
  std::mutex mu;
  std::map<std::string, int> opens;
  std::vector<SentPacket> sent;
  std::deque<RxReply> rx;
  int tx_rc = 0;            // result of the next transmits
  uint32_t tx_timed_out = 0;
  vantrx_ack_list ack{};    // answered by every ack-list code
  int ack_rc = 0;
  int reg_rc = 0;           // result of register ioctls
  uint32_t reg_value = 0;   // value answered by REG_GET
  std::vector<vantrx_reg_access> regs;  // register ioctls, in order
  std::vector<vantrx_reg_access> reg_sets;  // the writes among them
  std::vector<unsigned long> controls;  // argument-less codes
  // Called with every argument-less code before it is answered, outside the
  // lock (a test may hold the caller there).
  std::function<void(unsigned long)> on_control;
  std::vector<uint32_t> rx_capacity;    // buffer length handed to each receive
  std::vector<uint32_t> rx_timeout;     // time-out of each receive
};

class ScriptedFile : public devnode::File {
 public:
  explicit ScriptedFile(NodeScript *s) : s_(s) {}
  long ioctl(unsigned long code, void *arg) override {
    if (!VANTRX_IOC_HAS_ARG(code)) {
      std::function<void(unsigned long)> hook;
      {
        std::lock_guard lock(s_->mu);
        hook = s_->on_control;
      }
      if (hook) hook(code);
    }
    std::lock_guard lock(s_->mu);
    switch (code) {
      case VANTRX_IOC_TX_MGMT:
      case VANTRX_IOC_TX_VIDEO:
      case VANTRX_IOC_TX_AUDIO:
      case VANTRX_IOC_TX_SMSG: {
        auto *d = static_cast<vantrx_tx_desc *>(arg);
        SentPacket p;
        p.code = code;
        p.desc = *d;
        auto *h = static_cast<uint8_t *>(devnode::user_ptr(d->header_addr, 24));
        if (h != nullptr) p.header.assign(h, h + 24);
        if (d->payload_len > 0) {
          auto *b = static_cast<uint8_t *>(devnode::user_ptr(d->payload_addr, d->payload_len));
          if (b == nullptr) return -EFAULT;
          p.payload.assign(b, b + d->payload_len);
        }
        s_->sent.push_back(std::move(p));
        d->timed_out = s_->tx_timed_out;
        return s_->tx_rc;
      }
      case VANTRX_IOC_RX_MGMT:
      case VANTRX_IOC_RX_VIDEO:
      case VANTRX_IOC_RX_AUDIO:
      case VANTRX_IOC_RX_SMSG: {
        auto *d = static_cast<vantrx_rx_desc *>(arg);
        s_->rx_capacity.push_back(d->length);
        s_->rx_timeout.push_back(d->timeout_ms);
        if (s_->rx.empty()) {
          d->timed_out = 1;
          return -ETIME;
        }
        RxReply r = s_->rx.front();
        s_->rx.pop_front();
        d->timed_out = r.timed_out;
        if (r.overrun != 0) d->overrun = r.overrun;
        if (r.rc != 0) return r.rc;
        auto *b = static_cast<uint8_t *>(devnode::user_ptr(d->buf_addr, r.bytes.size()));
        if (b == nullptr) return -EFAULT;
        std::memcpy(b, r.bytes.data(), r.bytes.size());
        d->length = r.length != UINT32_MAX ? r.length : static_cast<uint32_t>(r.bytes.size());
        return 0;
      }
      case VANTRX_IOC_ACK_MGMT:
      case VANTRX_IOC_ACK_VIDEO:
      case VANTRX_IOC_ACK_AUDIO:
      case VANTRX_IOC_ACK_SMSG:
        *static_cast<vantrx_ack_list *>(arg) = s_->ack;
        return s_->ack_rc;
      case VANTRX_IOC_REG_GET:
      case VANTRX_IOC_REG_SET: {
        auto *a = static_cast<vantrx_reg_access *>(arg);
        s_->regs.push_back(*a);
        if (code == VANTRX_IOC_REG_SET) s_->reg_sets.push_back(*a);
        if (code == VANTRX_IOC_REG_GET) a->read_value = s_->reg_value;
        return s_->reg_rc;
      }
      default:
        s_->controls.push_back(code);
        return 0;
    }
  }

 private:
  NodeScript *s_;
};

class ScriptedModel : public devnode::Model {
 public:
  ScriptedModel(NodeScript *s, std::string path) : s_(s), path_(std::move(path)) {}
  int open(int, std::unique_ptr<devnode::File> *out) override {
    std::lock_guard lock(s_->mu);
    s_->opens[path_]++;
    *out = std::make_unique<ScriptedFile>(s_);
    return 0;
  }

 private:
  NodeScript *s_;
  std::string path_;
};

// A device root with the scripted nodes in place (all four unless told).
class ScriptedNodeTest : public test::RootTest {
 protected:
  void SetUp() override {
    for (const char *n : kNodes) add_node(n);
  }
  void TearDown() override {
    dalfam_lmac_close_spi();
    for (const char *n : kNodes) remove_node(n);
  }

  void add_node(const char *path) {
    devnode::register_model(path, std::make_shared<ScriptedModel>(&script, path));
  }
  void remove_node(const char *path) { devnode::unregister_model(path); }

  NodeScript script;
};

}  // namespace camd::rflink_test
