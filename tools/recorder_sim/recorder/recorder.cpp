/*
 * Chunks come in on the master's data handler, which only queues them; one worker thread takes
 * them in batches, rebuilds packets per channel and hands these to the media sink or the message
 * code. The same worker runs the timers for heartbeats, key-frame requests and repeats. Outgoing
 * packets meet in send_built_locked, which cuts them into short messages and keeps each in outbox_
 * until it is acknowledged or given up. The mutex mu_ guards the queues, the statistics and the
 * media sink, and methods ending in _locked expect it to be held.
 */
#include "recorder.h"

#include <algorithm>
#include <cstring>

#include "air_packet.h"
#include "api/rf_api.h"
#include "camera_messages.h"
#include "chunk_head.h"
#include "msg_packet.h"
#include "notifications/device_login.pb-c.h"

namespace camd::recsim {

namespace {

using std::chrono::milliseconds;

constexpr uint8_t kVideo = uint8_t(air::AirType::kVideo);
constexpr uint8_t kAudio = uint8_t(air::AirType::kAudio);
constexpr uint8_t kSmsg = uint8_t(air::AirType::kSmsg);
// Chunks waiting for the worker at most; more are dropped (and then missed
// by the reassembly, which counts them).
constexpr size_t kInboxMax = 16384;
// Heartbeat texts: more than 8 bytes, so the camera prints them; the reset
// one begins with "RESET".
constexpr char kHeartbeat[] = "heartbeat from the recorder";
constexpr char kResetHeartbeat[] = "RESET from the recorder";

std::span<const uint8_t> text_bytes(const char *text) {
  return {reinterpret_cast<const uint8_t *>(text), std::strlen(text)};
}

}  // namespace

Recorder::Recorder(RfMaster &master, RecorderSettings settings)
    : master_(master),
      settings_(std::move(settings)),
      log_(settings_.event_log),
      media_(settings_.recording, settings_.frame_index) {
  camera_ = settings_.camera;
  // Runs on the master's side, so it does little: it drops other stations' chunks and copies the
  // payload, which the worker reads only after this handler has returned.
  master_.set_data_handler([this](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
    if (src != camera_.load()) return;
    {
      std::lock_guard lk(mu_);
      if (inbox_.size() >= kInboxMax) return;
      inbox_.push_back({type, std::vector<uint8_t>(payload.begin(), payload.end())});
    }
    cv_.notify_one();
  });
  master_.set_event_sink([this](const MasterEvent &e) { on_master_event(e); });
}

Recorder::~Recorder() { stop(); }

void Recorder::set_frame_sink(MediaSink::FrameSink sink) {
  std::lock_guard lk(mu_);
  media_.set_frame_sink(std::move(sink));
}

void Recorder::start() {
  // The exchange makes a second start while running do nothing; assigning over a joinable thread
  // would end the program.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { loop(); });
}

// The worker is joined before the recording is finished, so no chunk of its last batch can reach a
// finished file. The destructor calls this again, which the joinable check allows.
void Recorder::stop() {
  running_ = false;
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lk(mu_);
  media_.finish();
}

RecorderStats Recorder::stats() const {
  // The chunk and media counters live in their own objects; copying them under one lock gives
  // figures that belong to the same moment.
  std::lock_guard lk(mu_);
  RecorderStats s = stats_;
  s.media = media_.counters();
  s.video_chunks = video_.counters();
  s.audio_chunks = audio_.counters();
  s.msg_chunks = msg_.counters();
  return s;
}

void Recorder::event_locked(const std::string &text) {
  log_.add(text);
  // Called with mu_ held: a say callback that called a locking method of the recorder would
  // deadlock.
  if (say_) say_(text);
}

// The camera logs in again only when its own link has dropped. A STOP or a
// BREAK tells it so, and ends its session here too. A station the master
// merely did not hear for a while (a stalled camera, a fade) was told
// nothing: the camera's link may never have dropped, so it goes on in its
// session once it is heard again, and so does the recorder.
void Recorder::on_master_event(const MasterEvent &e) {
  if (e.station == camera_.load() && (e.kind == MasterEventKind::kLinkUp || e.kind == MasterEventKind::kLinkDown)) {
    std::lock_guard lk(mu_);
    const bool up = e.kind == MasterEventKind::kLinkUp;
    stats_.link_up = up;
    if (up) {
      event_locked("link up");
    } else if (e.value == kDownSent) {
      // Key-frame requests stop with the session, since request_key_frame_locked sends only while
      // logged in.
      stats_.logged_in = false;
      event_locked("link down");
    } else {
      event_locked(stats_.logged_in ? "link down: the camera is not heard, its session is kept"
                                    : "link down: the camera is not heard");
    }
  }
  // Passed on for every station, after the lock above has been released.
  if (master_events_) master_events_(e);
}

void Recorder::set_heartbeats(bool on) {
  std::lock_guard lk(mu_);
  if (stats_.heartbeats_on == on) return;
  stats_.heartbeats_on = on;
  // send_built_locked stops new packets, but repeats go out from outbox_ directly, so it has to be
  // emptied too.
  if (!on) outbox_.clear();
  // A zero time point is already past, so after switching on the next timer round sends a
  // heartbeat without waiting out the old interval.
  next_heartbeat_ = {};
  event_locked(on ? "heartbeats on" : "heartbeats off: the recorder sends the camera nothing");
}

void Recorder::send_reset() {
  std::lock_guard lk(mu_);
  event_locked("RESET heartbeat sent");
  send_packet_locked(PKG_TYPE_HEARTBEAT, text_bytes(kResetHeartbeat));
}

void Recorder::vanish(bool gone) {
  {
    std::lock_guard lk(mu_);
    if (stats_.on_air == !gone) return;
    // Set before the radio is switched off, so that nothing new is queued for a station that is
    // gone.
    stats_.on_air = !gone;
    if (gone) outbox_.clear();
    event_locked(gone ? "off the air" : "back on the air");
  }
  master_.set_powered(!gone);
}

// The message is built in a buffer of the largest size, then cut to the length its head states.
// True means that it was built: send_built_locked still drops it while heartbeats are off or the
// recorder is off the air.
bool Recorder::send_message(int32_t code, const ProtobufCMessage *msg) {
  std::lock_guard lk(mu_);
  std::vector<uint8_t> element(NVR_MSG_ELEMENT_LEN);
  if (msg != nullptr) {
    if (QorProto_Build_Msg_Pkg(element.data(), code, msg) != 0) return false;
  } else {
    msg_code_head_write(element.data() + NVR_MSG_CODE_OFFSET, code);
    QorProto_Vop_MakePkgHead(element.data(), MSG_CODE_HEAD_LEN, PKG_TYPE_MSG);
  }
  const Omvex_msg_head_t head = omvex_head_read(element.data());
  send_built_locked(std::span<const uint8_t>(element).first(OMVEX_MSG_HEAD_LEN + head.size));
  return true;
}

bool Recorder::send_raw_message(int32_t code, std::span<const uint8_t> body) {
  if (body.size() > size_t(NVR_MSG_BODY_MAX)) return false;
  std::vector<uint8_t> payload(MSG_CODE_HEAD_LEN);
  msg_code_head_write(payload.data(), code);
  payload.insert(payload.end(), body.begin(), body.end());
  std::lock_guard lk(mu_);
  send_packet_locked(PKG_TYPE_MSG, payload);
  return true;
}

bool Recorder::send_upgrade_block(uint32_t number, std::span<const uint8_t> data) {
  // Head and data together must fit one piece, so that send_built_locked makes exactly one short
  // message of them.
  if (OMVEX_MSG_HEAD_LEN + data.size() > size_t(RF_SMSG_MAX - RF_SMSG_CRC_LEN)) return false;
  std::vector<uint8_t> packet(OMVEX_MSG_HEAD_LEN + data.size());
  Omvex_msg_head_t head{};
  head.size = uint32_t(data.size());
  head.type = PKG_TYPE_UPGRADE_DATA;
  // The head is written by hand here because the block number has to go into its sequence field.
  head.sequence = number;
  omvex_head_write(packet.data(), head);
  std::copy(data.begin(), data.end(), packet.begin() + OMVEX_MSG_HEAD_LEN);
  std::lock_guard lk(mu_);
  send_built_locked(packet);
  return true;
}

size_t Recorder::pending_sends() const {
  std::lock_guard lk(mu_);
  return outbox_.size();
}

void Recorder::add_message_sink(MessageSink sink) {
  std::lock_guard lk(mu_);
  message_sinks_.push_back(std::move(sink));
}

void Recorder::send_packet_locked(uint8_t type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> packet(OMVEX_MSG_HEAD_LEN + payload.size());
  QorProto_Vop_MakePkgHead(packet.data(), uint32_t(payload.size()), type);
  std::copy(payload.begin(), payload.end(), packet.begin() + OMVEX_MSG_HEAD_LEN);
  send_built_locked(packet);
}

void Recorder::send_built_locked(std::span<const uint8_t> packet) {
  // Every new packet passes this point, answers and requests included, so this one test silences
  // them all.
  if (!stats_.heartbeats_on || !stats_.on_air) return;
  const size_t piece = RF_SMSG_MAX - RF_SMSG_CRC_LEN;
  const auto now = Clock::now();
  // Each piece carries a CRC of its own bytes only, and is acknowledged and repeated on its own. A
  // packet two and a half pieces long becomes three short messages.
  for (size_t off = 0; off < packet.size(); off += piece) {
    auto part = packet.subspan(off, std::min(piece, packet.size() - off));
    Outgoing o;
    o.smsg.resize(RF_SMSG_CRC_LEN + part.size());
    const uint32_t crc = qv_calc_crc32(part.data(), int(part.size()));
    // Lowest byte first: 0x11223344 is sent as 44 33 22 11.
    for (int i = 0; i < 4; ++i) o.smsg[size_t(i)] = uint8_t(crc >> (8 * i));
    std::copy(part.begin(), part.end(), o.smsg.begin() + RF_SMSG_CRC_LEN);
    // Sent before it is queued, so an entry in outbox_ has a sequence number and a send time by
    // the time the timers look at it.
    transmit_locked(o, now);
    outbox_.push_back(std::move(o));
  }
}

void Recorder::transmit_locked(Outgoing &o, Clock::time_point now) {
  // Each send replaces seq, so only the answer to the latest try is looked up. The camera id is
  // read anew as well: after set_camera, repeats go to the new camera.
  o.seq = master_.send_data(kSmsg, camera_.load(), o.smsg, true);
  o.sent = now;
  ++o.tries;
  ++stats_.sent;
  if (o.tries > 1) ++stats_.repeats;
}

void Recorder::loop() {
  std::deque<Chunk> batch;
  while (running_) {
    {
      std::unique_lock lk(mu_);
      // The timeout keeps the timers running when no chunk comes, and bounds the delay if stop's
      // wake-up falls before the wait.
      cv_.wait_for(lk, milliseconds(20), [&] { return !inbox_.empty() || !running_; });
      // batch is empty here, so the swap leaves an empty inbox. The whole batch is handled under
      // mu_, and the data handler waits meanwhile.
      batch.swap(inbox_);
      for (const Chunk &c : batch) chunk_locked(c);
      timers_locked(Clock::now());
    }
    batch.clear();
  }
}

void Recorder::chunk_locked(const Chunk &c) {
  ChunkAssembler *a = c.type == kVideo ? &video_ : c.type == kAudio ? &audio_ : c.type == kSmsg ? &msg_ : nullptr;
  if (a == nullptr) return;
  // Read before add, because a loss shows only as a rise of this counter.
  const uint64_t lost = a->counters().packets_lost;
  auto packet = a->add(c.payload);
  // The loss is reported before the finished packet is handled. If that packet holds a key frame,
  // the recording can resume with it at once.
  if (a == &video_ && a->counters().packets_lost > lost) {
    media_.video_lost();
    key_wanted_ = true;
  }
  if (packet) packet_locked(c.type, *packet);
}

void Recorder::packet_locked(uint8_t channel, std::span<const uint8_t> packet) {
  // The size test comes first, as the magic and the head are read from these bytes.
  if (packet.size() < size_t(OMVEX_MSG_HEAD_LEN) || !omvex_is_magic(packet.data())) {
    ++stats_.bad_packets;
    return;
  }
  const Omvex_msg_head_t head = omvex_head_read(packet.data());
  if (head.size != packet.size() - OMVEX_MSG_HEAD_LEN) {
    ++stats_.bad_packets;
    return;
  }
  const auto payload = packet.subspan(OMVEX_MSG_HEAD_LEN);
  // Media must come on its own channel; messages are accepted on each of the three.
  if (head.type == PKG_TYPE_MEDIA && channel == kVideo) {
    if (media_.video(payload)) key_wanted_ = true;
  } else if (head.type == PKG_TYPE_MEDIA && channel == kAudio) {
    media_.audio(payload);
  } else if (head.type == PKG_TYPE_MSG) {
    message_locked(payload);
  } else {
    ++stats_.bad_packets;
  }
}

void Recorder::message_locked(std::span<const uint8_t> payload) {
  auto m = read_camera_message(payload);
  if (!m) {
    ++stats_.bad_packets;
    return;
  }
  ++stats_.messages;
  for (const MessageSink &sink : message_sinks_) sink(m->code, payload.subspan(MSG_CODE_HEAD_LEN));
  if (m->code == MSG_CODE_ALARM_MSG && m->decoded) ++stats_.alarms;
  if (m->code == MSG_CODE_SIGNAL_STATE && m->decoded) {
    // The level is the last word of the text: one ending in " 3" gives 3. Without a space, npos +
    // 1 wraps to 0 and the text is read from its start.
    const auto level_at = m->text.rfind(' ');
    stats_.signal_level = std::atoi(m->text.c_str() + level_at + 1);
  }
  if (m->code != MSG_CODE_DEVICE_LOGIN) {
    event_locked(m->text);
    return;
  }
  // The log-in: answered at once; the camera then starts its streams with a key frame.
  stats_.camera_version = m->dev_version;
  ++stats_.logins;
  Kelvano__Messages__Error result = KELVANO__MESSAGES__ERROR__INIT;
  result.has_code = 1;
  result.code = static_cast<Kelvano__Messages__Error__ErrorCode>(settings_.login_result);
  Kelvano__Messages__DeviceLoginResp resp = KELVANO__MESSAGES__DEVICE_LOGIN_RESP__INIT;
  // resp only points to result, so both must live until the answer is packed below.
  resp.result = &result;
  resp.has_token = 1;
  // The running count of log-ins serves as token, so the third log-in gets 3. Refused ones count
  // too.
  resp.token = int32_t(stats_.logins);
  resp.has_type = 1;
  resp.type = KELVANO__MESSAGES__PROTOCOL_TYPE__TCP;
  event_locked(m->text + ", answered with result " + std::to_string(settings_.login_result));
  stats_.logged_in = settings_.login_result == 0;
  // Frame numbers may restart, so the old ones must not be compared with those that follow. A
  // key-frame wish left from the old session is dropped with them.
  media_.new_session();
  key_wanted_ = false;
  std::vector<uint8_t> element(NVR_MSG_ELEMENT_LEN);
  if (QorProto_Build_Msg_Pkg(element.data(), MSG_CODE_DEVICE_LOGIN_RESP, &resp.base) == 0)
    send_built_locked(
        std::span<const uint8_t>(element).first(OMVEX_MSG_HEAD_LEN + omvex_head_read(element.data()).size));
}

void Recorder::request_key_frame_locked(Clock::time_point now) {
  // A request that comes too early is put off, not lost: key_wanted_ stays set. With a limit of
  // 1000 ms, a loss 300 ms after the last request is asked for about 700 ms later.
  if (!key_wanted_ || !stats_.logged_in || now - last_key_request_ < milliseconds(settings_.key_request_ms)) return;
  key_wanted_ = false;
  last_key_request_ = now;
  ++stats_.key_requests;
  std::vector<uint8_t> code(MSG_CODE_HEAD_LEN);
  msg_code_head_write(code.data(), MSG_CODE_REQUEST_KEY_FRAME);
  send_packet_locked(PKG_TYPE_MSG, code);
}

void Recorder::timers_locked(Clock::time_point now) {
  request_key_frame_locked(now);
  if (stats_.link_up && stats_.heartbeats_on && stats_.on_air && now >= next_heartbeat_) {
    // Counted from now, not from the missed due time, so a pause is not followed by a burst of
    // heartbeats.
    next_heartbeat_ = now + milliseconds(settings_.heartbeat_ms);
    ++stats_.heartbeats;
    send_packet_locked(PKG_TYPE_HEARTBEAT, text_bytes(kHeartbeat));
  }
  // Short messages: settled by the camera chip's answer, repeated without one.
  for (auto it = outbox_.begin(); it != outbox_.end();) {
    // Only polls, since mu_ is held. True settles the message, false repeats it at once, and no
    // answer repeats it after resend_ms.
    std::optional<bool> answer = master_.radio().wait_answer(it->seq, milliseconds(0));
    if (answer == std::optional<bool>(true)) {
      it = outbox_.erase(it);
      continue;
    }
    if (answer || now - it->sent >= milliseconds(settings_.resend_ms)) {
      // tries includes the first send. With 10 tries and 300 ms, a silent camera gets sends at 0
      // to 2700 ms, and the message is given up at about 3000 ms.
      if (it->tries >= settings_.tries) {
        ++stats_.given_up;
        it = outbox_.erase(it);
        continue;
      }
      transmit_locked(*it, now);
    }
    ++it;
  }
}

}  // namespace camd::recsim
