#pragma once
// The recorder on top of the simulator's RF master: the far end of the
// camera's recorder link. It takes the camera's chunks off the air (the
// master's radio acknowledges each one that asks for it, which fills the
// camera's acknowledgement history), puts the packets back together, checks
// their CRCs, answers the camera's log-in, sends heartbeats, asks for a key
// frame after a loss, and keeps what arrives: the recording, the frame index
// and the event log. Its own packets go to the camera as short messages, a
// CRC-32 in front of whole packets, repeated until the camera's chip
// acknowledges them.
#include <protobuf-c/protobuf-c.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chunk_assembler.h"
#include "event_log.h"
#include "media_sink.h"
#include "rf_master.h"

namespace camd::recsim {

struct RecorderSettings {
  uint32_t camera = 0;          // the camera's RF id (a station of the master)
  std::string recording;        // Matroska file ("" = none)
  std::string event_log;        // plain-text event log ("" = none)
  std::string frame_index;      // one line per frame received ("" = none)
  uint32_t heartbeat_ms = 2000; // between heartbeats while the link is up
  int32_t login_result = 0;     // the result code that answers a log-in (0 = accepted)
  uint32_t resend_ms = 300;     // a short message not acknowledged by then goes again
  int tries = 10;               // sends of one short message before it is given up
  uint32_t key_request_ms = 1000;  // at most one key-frame request per this
};

struct RecorderStats {
  bool link_up = false;
  // The camera's session: from its accepted log-in until a STOP or BREAK
  // ends the link (a link the master lost without telling the camera keeps
  // it) or the next log-in.
  bool logged_in = false;
  uint64_t logins = 0;
  std::string camera_version;
  MediaCounters media;
  ChunkCounters video_chunks, audio_chunks, msg_chunks;
  uint64_t bad_packets = 0;     // reassembled packets that are not one whole packet
  uint64_t messages = 0;        // the camera's messages
  uint64_t alarms = 0;
  int signal_level = -1;        // the camera's last report (-1: none yet)
  uint64_t heartbeats = 0;      // sent
  uint64_t key_requests = 0;
  uint64_t sent = 0;            // short messages sent, repeats included
  uint64_t repeats = 0;
  uint64_t given_up = 0;
  bool heartbeats_on = true;
  bool on_air = true;
};

class Recorder {
 public:
  using Say = std::function<void(const std::string &)>;
  using Clock = std::chrono::steady_clock;

  // Takes the master's data handler and event sink: make it before the
  // master starts.
  Recorder(RfMaster &master, RecorderSettings settings);
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  // Before start. say: one line per event worth showing (the event log's
  // lines); master_events: the master's events, passed on; frames: every
  // frame as it arrives. They run on the recorder's threads; none may call
  // back into the recorder.
  void set_say(Say say) { say_ = std::move(say); }
  void set_master_events(RfMaster::EventSink sink) { master_events_ = std::move(sink); }
  void set_frame_sink(MediaSink::FrameSink sink);

  void start();
  // Ends the worker and finishes the recording.
  void stop();

  // Off: the recorder sends the camera nothing at all (no heartbeat, no
  // answer, no request); its radio still acknowledges on the air.
  void set_heartbeats(bool on);
  // One heartbeat whose text begins with "RESET": the camera reboots (not
  // sent while heartbeats are off or the recorder is off the air).
  void send_reset();
  // Off the air (gone = true) or back.
  void vanish(bool gone);
  // A message for the camera (code head and msg packed behind it; msg may be
  // null for a code without body). False when it cannot be built.
  bool send_message(int32_t code, const ProtobufCMessage *msg);
  // A message of any code whose body is the given bytes as they are.
  bool send_raw_message(int32_t code, std::span<const uint8_t> body);
  // One block of an upgrade file: a packet of type PKG_TYPE_UPGRADE_DATA
  // whose head sequence is the block number. False when it does not fit one
  // short message (a block cut into several could reach the camera out of
  // order when one piece is sent again).
  bool send_upgrade_block(uint32_t number, std::span<const uint8_t> data);
  // Short messages sent but not yet acknowledged by the camera's chip (nor
  // given up).
  size_t pending_sends() const;

  // Every message of the camera (its code and body) is handed to each sink,
  // on the recorder's thread; a sink must not call back into the recorder.
  // May be added while the recorder runs.
  using MessageSink = std::function<void(int32_t code, std::span<const uint8_t> body)>;
  void add_message_sink(MessageSink sink);

  RecorderStats stats() const;
  // The camera the recorder talks to from now on (a station of the master),
  // as pairing learns it.
  void set_camera(uint32_t id) { camera_ = id; }
  uint32_t camera() const { return camera_.load(); }

 private:
  struct Chunk {
    uint8_t type;
    std::vector<uint8_t> payload;
  };
  struct Outgoing {
    std::vector<uint8_t> smsg;
    uint32_t seq = 0;
    Clock::time_point sent{};
    int tries = 0;
  };

  void loop();
  void on_master_event(const MasterEvent &e);
  // Everything below runs under mu_.
  void chunk_locked(const Chunk &c);
  void packet_locked(uint8_t channel, std::span<const uint8_t> packet);
  void message_locked(std::span<const uint8_t> payload);
  void timers_locked(Clock::time_point now);
  void request_key_frame_locked(Clock::time_point now);
  // Queues one packet (head written here) for the camera.
  void send_packet_locked(uint8_t type, std::span<const uint8_t> payload);
  void send_built_locked(std::span<const uint8_t> packet);
  void transmit_locked(Outgoing &o, Clock::time_point now);
  void event_locked(const std::string &text);

  RfMaster &master_;
  RecorderSettings settings_;
  EventLog log_;
  Say say_;
  RfMaster::EventSink master_events_;
  std::vector<MessageSink> message_sinks_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Chunk> inbox_;
  std::deque<Outgoing> outbox_;
  ChunkAssembler video_, audio_, msg_;
  MediaSink media_;
  RecorderStats stats_;
  uint32_t packet_seq_ = 0;
  Clock::time_point next_heartbeat_{};
  Clock::time_point last_key_request_{};
  bool key_wanted_ = false;

  std::atomic<uint32_t> camera_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace camd::recsim
