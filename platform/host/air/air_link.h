#pragma once
// One end of the simulated air: a UDP socket on the loopback address that sends
// each air packet as one datagram to the other end. The link models the air's
// data rate (a packet occupies this end's transmitter for its air time), a fixed
// propagation delay, packet loss and bit errors; all four are settings.
//
// The air keeps its own time (docs/air.md, "Air time"): every datagram carries
// the instant it has arrived on the air, and the answer to a unicast data
// packet is timed from that instant, not from when a thread got to it. The link
// answers every such packet itself, with an ACK or a no-ACK notice, as its
// receiver decides, so its sender always learns the packet's fate.
//
// One thread serves the link: it receives, and it puts each datagram sent on
// the socket when the datagram has arrived, woken by a timer set to the
// earliest arrival (so a packet costs the host one wake-up, not a hand-over
// to a sending thread and then its arrival time).
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "air_packet.h"
#include "air_settings.h"

namespace camd::air {

class AirLink {
 public:
  using Clock = std::chrono::steady_clock;
  // Called on the link's receive thread with every datagram that arrives.
  // Returns true when it acknowledges the data packet (the link then answers
  // a unicast one with an ACK, otherwise with a no-ACK notice); the result is
  // ignored for every other datagram.
  using Receiver = std::function<bool(std::span<const uint8_t>)>;
  // Bytes an ACK occupies on the air.
  static constexpr size_t kAckAirBytes = 8;

  // What send() did with a packet.
  struct Transmission {
    Clock::time_point end;      // its transmission ends
    Clock::time_point arrival;  // it has wholly arrived at the far end (end + delay)
    bool on_air = false;        // false: the air lost it, or nobody listens
  };

  // Binds 127.0.0.1:local_port (0 = any free port). Throws std::system_error
  // when the socket cannot be made.
  explicit AirLink(const AirSettings &settings = {}, uint16_t local_port = 0);
  ~AirLink();
  AirLink(const AirLink &) = delete;
  AirLink &operator=(const AirLink &) = delete;

  uint16_t port() const { return port_; }
  // The other end's port on 127.0.0.1; 0 = nobody listens (packets vanish).
  void set_peer(uint16_t port);
  // Installs the receiver and starts the thread; call once, before traffic.
  void start(Receiver receiver);
  // Stops the thread; no receiver call runs after it returns.
  void stop();

  void set_settings(const AirSettings &s);
  AirSettings settings() const;

  // Puts one air packet on the air. It starts when this end's transmitter is free,
  // occupies it for its air time and reaches the other end that much plus the
  // delay later, unless it is lost. The arrival is stamped into its header.
  Transmission send(std::vector<uint8_t> datagram);
  // Air time of a datagram of `bytes` bytes at the configured rate.
  Clock::duration air_time(size_t bytes) const;

  struct Counters {
    uint64_t sent = 0;      // handed to send()
    uint64_t lost = 0;      // dropped by the loss setting
    uint64_t damaged = 0;   // bit error added
    uint64_t received = 0;  // datagrams that arrived
  };
  Counters counters() const;

 private:
  void recv_loop();
  // Queues a datagram until its arrival; sets the timer when it is the first
  // due. mu_ held.
  void queue_locked(Clock::time_point arrival, std::vector<uint8_t> datagram);
  // Sends every queued datagram that has arrived and sets the timer to the
  // next one.
  void send_due();
  // Answers a unicast data packet: the ACK (or the notice that none comes)
  // leaves when the packet has arrived, in air time.
  void answer(const AirHeader &data, bool ack);
  Clock::duration air_time_locked(size_t bytes) const;

  int fd_ = -1;
  int wake_fd_ = -1;
  int timer_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<uint16_t> peer_port_{0};

  mutable std::mutex mu_;
  AirSettings settings_;
  std::mt19937 rng_;
  Clock::time_point busy_until_{};
  std::multimap<Clock::time_point, std::vector<uint8_t>> pending_;
  Counters counters_;
  bool stopping_ = false;
  bool started_ = false;
  Receiver receiver_;
  std::thread receiver_thread_;
};

// The air's clock as carried in AirHeader::arrival_ns.
uint64_t to_air_ns(AirLink::Clock::time_point t);
AirLink::Clock::time_point from_air_ns(uint64_t ns);

}  // namespace camd::air
