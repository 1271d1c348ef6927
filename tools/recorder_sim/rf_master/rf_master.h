#pragma once
// The recorder simulator's RF master: the far end of the camera's RF link on
// the simulated air (docs/air.md). It has a radio of its own and acts as the
// recorder's transceiver does: a BEACON every broadcast period, a POLL with
// slot index and slot flags to each known station, ACKs of what is sent to it
// (TOUCH included), STOP and BREAK on demand, and the master side of pairing.
// Loss, delay and bit errors are its link's settings. The recorder protocol
// sits on top: it gets the camera's data packets through the data handler and
// sends its own with send_data.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "air_packet.h"
#include "air_peer.h"
#include "air_settings.h"
#include "master_events.h"
#include "master_pairing.h"

namespace camd::recsim {

struct MasterSettings {
  uint32_t id = 0x0B0B0001;              // the master's RF id
  uint32_t broadcast_period_ms = 1000;   // between BEACONs
  uint32_t poll_period_ms = 1000;        // between the rounds of POLLs
  uint8_t slot_flags = 15;               // of every POLL
  uint32_t link_timeout_ms = 3000;       // a station not heard for this long is lost
  uint32_t poll_ack_wait_ms = 500;       // a POLL not answered this long is lost
  uint32_t pairing_period_ms = 200;      // between pairing beacons and USER data repeats
  air::AirSettings air;                  // the master's transmitter
};

// The master's view of a station.
struct StationView {
  uint32_t id = 0;
  int slot_index = 0;
  bool linked = false;  // its chip acknowledged a POLL, and it was heard since
  uint64_t polls = 0;
  uint64_t polls_acked = 0;
  uint64_t touches = 0;
  uint64_t data_packets = 0;
};

struct MasterStats {
  uint64_t beacons = 0;
  uint64_t polls = 0;
  uint64_t polls_lost = 0;
  uint64_t touches = 0;
  uint64_t data_packets = 0;
  uint64_t pairing_beacons = 0;
};

class RfMaster {
 public:
  using Clock = std::chrono::steady_clock;
  using EventSink = std::function<void(const MasterEvent &)>;
  // A data packet of a station (header type 9, 11 or 13) and its payload.
  using DataHandler = std::function<void(uint8_t type, uint32_t src, std::span<const uint8_t> payload)>;

  // local_port: the master's UDP port on 127.0.0.1 (0 = any free one).
  explicit RfMaster(const MasterSettings &settings = {}, uint16_t local_port = 0);
  ~RfMaster();
  RfMaster(const RfMaster &) = delete;
  RfMaster &operator=(const RfMaster &) = delete;

  uint16_t port() const { return radio_.port(); }
  // The camera chip's air port.
  void connect(uint16_t chip_port) { radio_.connect(chip_port); }
  // Both are called on the master's thread; set them before start.
  void set_event_sink(EventSink sink);
  void set_data_handler(DataHandler handler);
  // A known station; its slot index is its order (at most 4).
  void add_station(uint32_t id);

  void start();
  void stop();

  // Behaviour, any time.
  void set_beacons(bool on);
  void set_polls(bool on);
  void set_poll_period(uint32_t ms);
  void set_acks(bool on);     // acknowledge what is sent to the master
  void set_powered(bool on);  // off: the master sends, hears and acknowledges nothing
  void set_air(const air::AirSettings &s) { radio_.link().set_settings(s); }

  // STOP and BREAK to a station: the sequence number on the air.
  uint32_t send_stop(uint32_t station);
  uint32_t send_break(uint32_t station);
  // A data packet (the length prefix is added): its sequence number on the air.
  uint32_t send_data(uint8_t type, uint32_t dst, std::span<const uint8_t> payload, bool need_ack);
  // True once the camera's chip acknowledged the packet seq.
  bool acked(uint32_t seq, std::chrono::milliseconds wait) { return radio_.wait_acked(seq, wait); }

  // Pairing as master: SYS pairing beacons of the id group on the pairing
  // channel until the camera answers, then user_data (at most 64 bytes) until
  // the camera's USER data came. The master stays on the pairing channel until
  // stop_pairing. session: the session id to offer (0: a random one).
  void start_pairing(uint8_t id_group, std::vector<uint8_t> user_data, uint32_t session = 0);
  void stop_pairing();
  bool pairing_answered() const;
  uint32_t pairing_session() const;
  // The camera's USER data, oldest first.
  std::optional<std::vector<uint8_t>> take_pairing_data();
  // Any pairing packet from the master pairing id of id_group.
  uint32_t send_pairing(const air::AirPairing &p, uint8_t id_group);

  std::optional<StationView> station(uint32_t id) const;
  MasterStats stats() const;
  // The master's radio (malformed packets, counters).
  air::AirPeer &radio() { return radio_; }

 private:
  struct Station {
    StationView view;
    uint16_t seqn = 0;
    Clock::time_point last_heard{};
  };
  struct PendingPoll {
    uint32_t seq;
    uint32_t station;
    uint16_t seqn;
    Clock::time_point sent;
  };
  using Events = std::vector<MasterEvent>;
  using Deliveries = std::vector<std::function<void()>>;

  void loop();
  // Everything below runs under mu_.
  Clock::time_point tick_locked(Clock::time_point now, Events &ev);
  void beacon_locked(Events &ev);
  void poll_round_locked(Clock::time_point now, Events &ev);
  void settle_polls_locked(Clock::time_point now, Events &ev);
  void check_links_locked(Clock::time_point now, Events &ev);
  void count_air_loss_locked(Events &ev);
  void heard_locked(const air::AirPeer::Heard &h, Clock::time_point now, Events &ev, Deliveries &out);
  void heard_mgmt_locked(Station &st, const air::AirPeer::Heard &h, Clock::time_point now, Events &ev);
  void heard_pairing_locked(const air::AirPeer::Heard &h, Events &ev);
  uint32_t send_mgmt_locked(Station &st, uint16_t command, Events &ev, MasterEventKind kind);
  // why: kDownNotHeard or kDownSent.
  void link_down_locked(Station &st, Events &ev, uint32_t why);
  void emit(Events &ev);

  MasterSettings settings_;
  air::AirPeer radio_;

  mutable std::mutex mu_;
  std::map<uint32_t, Station> stations_;
  std::vector<PendingPoll> pending_;
  MasterPairing pairing_;
  MasterStats stats_;
  bool beacons_ = true;
  bool polls_ = true;
  bool acks_ = true;
  bool powered_ = true;
  uint16_t slot_num_ = 0;
  uint64_t air_lost_ = 0;
  Clock::time_point next_beacon_{};
  Clock::time_point next_poll_{};

  EventSink sink_;
  DataHandler data_handler_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace camd::recsim
