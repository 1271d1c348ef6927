#pragma once
// A scripted far end of the simulated air for tests: it sends beacons and data
// packets on a channel, acknowledges (or refuses) the packets sent to it, drops
// packets on purpose and records what it receives.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "air_link.h"
#include "air_packet.h"

namespace camd::air {

// How AirPeer::send_packet sends.
struct PeerSendOptions {
  bool ack_request = false;
  uint8_t rf_channel = 0;
  uint8_t phy_mode = 9;
  bool bad_crc = false;  // carry a wrong CRC-16
  bool bad_hec = false;  // carry a wrong header check
  uint16_t slot = 0;     // PHY bytes 6-7 (beacons)
  uint32_t src = 0;      // MAC source id; 0 = the peer's own (pairing ids differ)
};

class AirPeer {
 public:
  // One data packet the peer heard.
  struct Heard {
    AirHeader head{};
    uint8_t type = 0;       // MAC header type
    uint32_t src = 0;       // MAC source id
    uint32_t dst = 0;       // MAC destination id
    bool ack_request = false;
    bool hec_bad = false;
    bool crc_bad = false;
    std::vector<uint8_t> body;  // the air body (air length - 14 bytes)
  };

  using SendOptions = PeerSendOptions;

  // local_port: the peer's UDP port on 127.0.0.1 (0 = any free one).
  explicit AirPeer(uint32_t id, const AirSettings &settings = {}, uint16_t local_port = 0);
  ~AirPeer();

  uint16_t port() const { return link_.port(); }
  void connect(uint16_t chip_port) { link_.set_peer(chip_port); }
  AirLink &link() { return link_; }
  uint32_t id() const { return id_; }

  // Sends a data packet of MAC header type `type` to `dst` whose air body is
  // `body`. Returns its sequence number.
  uint32_t send_packet(uint8_t type, uint32_t dst, std::span<const uint8_t> body,
                       const PeerSendOptions &o = PeerSendOptions());
  // A beacon: header type 0 to every listener, with a 4-byte body.
  uint32_t send_beacon(uint8_t rf_channel = 0, uint16_t slot = 0);
  // Any bytes as one datagram (malformed input).
  void send_raw(std::vector<uint8_t> datagram) { link_.send(std::move(datagram)); }

  // Which channel the peer listens on (default 0).
  void listen(uint8_t rf_channel);
  // Acknowledge the packets sent to this peer (default on).
  void set_auto_ack(bool on);
  // The next n packets sent to this peer get no ACK.
  void refuse_next(int n);
  // The next n data packets are not heard at all.
  void drop_next(int n);
  // Data packets the filter returns true for are not heard at all (nullptr:
  // none). It runs on the peer's receive thread under the peer's lock, with
  // each packet as heard, and must not call the peer.
  using DropFilter = std::function<bool(const Heard &)>;
  void set_drop_filter(DropFilter filter);

  // The oldest packet heard and not yet taken; waits up to `timeout`.
  std::optional<Heard> wait_packet(std::chrono::milliseconds timeout);
  size_t heard_count() const;
  // True once the chip acknowledged the packet `seq` sent by this peer.
  bool wait_acked(uint32_t seq, std::chrono::milliseconds timeout);
  // The fate of the unicast packet `seq`: true acknowledged,
  // false not (refused, damaged, lost on the air), nullopt not known yet (the
  // last kAnswersKept answers are remembered).
  std::optional<bool> wait_answer(uint32_t seq, std::chrono::milliseconds timeout);
  static constexpr size_t kAnswersKept = 1024;
  uint64_t acks_sent() const;

 private:
  bool on_datagram(std::span<const uint8_t> d);
  void remember_answer(uint32_t seq, bool acked);  // mu_ held

  uint32_t id_;
  AirLink link_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  uint32_t seq_ = 0;
  uint8_t channel_ = 0;
  bool auto_ack_ = true;
  int refuse_ = 0;
  int drop_ = 0;
  DropFilter drop_filter_;
  uint64_t acks_sent_ = 0;
  std::deque<Heard> heard_;
  std::map<uint32_t, bool> answers_;  // seq -> acknowledged
};

}  // namespace camd::air
