/*
 * Plays one end of the air as its caller scripts it. send_packet numbers and sends packets, while
 * on_datagram, called on the link's thread, records answers and heard packets and decides by its
 * return value whether the link acknowledges. Both sides share the state under mu_, and cv_ wakes
 * the wait methods when a packet or an answer is recorded.
 */
#include "air_peer.h"

#include <algorithm>
#include <cstring>

namespace camd::air {

AirPeer::AirPeer(uint32_t id, const AirSettings &settings, uint16_t local_port)
    : id_(id), link_(settings, local_port) {
  // Started in the constructor body, when the members declared after link_ that on_datagram uses
  // already exist.
  link_.start([this](std::span<const uint8_t> d) { return on_datagram(d); });
}

// mu_, cv_ and the queues are destroyed before link_, so the thread that uses them must end first.
AirPeer::~AirPeer() { link_.stop(); }

uint32_t AirPeer::send_packet(uint8_t type, uint32_t dst, std::span<const uint8_t> body,
                              const SendOptions &o) {
  AirData hdr{};
  uint32_t air_len = uint32_t(body.size() + kMacLen);
  hdr.phy[0] = uint8_t(0x80 | (o.ack_request ? kPhyAckRequest : 0));
  // The 12-bit length spans two bytes: a 4-byte body gives air length 18, so with mode 9 they are
  // 0x90 and 0x12. A body over 4081 bytes does not fit.
  hdr.phy[1] = uint8_t((o.phy_mode << 4) | ((air_len >> 8) & 0x0F));
  hdr.phy[2] = uint8_t(air_len);
  hdr.phy[3] = o.rf_channel;
  hdr.phy[6] = uint8_t(o.slot >> 8);
  hdr.phy[7] = uint8_t(o.slot);
  hdr.mac[0] = uint8_t((type & 0x1F) << 1);
  put_be32(hdr.mac + 1, o.src != 0 ? o.src : id_);
  put_be32(hdr.mac + 5, dst);
  AirHeader h{};
  h.rf_channel = o.rf_channel;
  h.flags = o.ack_request ? kAirFlagAckRequest : 0;
  // Stays the peer's own id even when o.src changes the MAC source, because on_datagram records
  // only answers addressed to id_.
  h.src_id = id_;
  h.dst_id = dst;
  {
    std::lock_guard lk(mu_);
    h.seq = ++seq_;
  }
  std::vector<uint8_t> d = build_data(h, hdr, body);
  // Spoiled after build_data has computed the right values; parse_header checks neither, so the
  // datagram is still accepted.
  if (o.bad_crc) d.back() ^= 0x01;
  if (o.bad_hec) d[offsetof(AirHeader, hec)] ^= 0x01;
  if (!link_.send(std::move(d)).on_air && dst != 0) {
    // Lost on the way: no answer will come.
    {
      std::lock_guard lk(mu_);
      remember_answer(h.seq, false);
    }
    cv_.notify_all();
  }
  return h.seq;
}

uint32_t AirPeer::send_beacon(uint8_t rf_channel, uint16_t slot) {
  SendOptions o;
  o.rf_channel = rf_channel;
  o.slot = slot;
  uint8_t body[4] = {0, 0, 0, 0};
  return send_packet(0, 0, body, o);
}

void AirPeer::listen(uint8_t rf_channel) {
  std::lock_guard lk(mu_);
  channel_ = rf_channel;
}

void AirPeer::set_auto_ack(bool on) {
  std::lock_guard lk(mu_);
  auto_ack_ = on;
}

void AirPeer::refuse_next(int n) {
  std::lock_guard lk(mu_);
  refuse_ = n;
}

void AirPeer::drop_next(int n) {
  std::lock_guard lk(mu_);
  drop_ = n;
}

void AirPeer::set_drop_filter(DropFilter filter) {
  std::lock_guard lk(mu_);
  drop_filter_ = std::move(filter);
}

void AirPeer::remember_answer(uint32_t seq, bool acked) {
  answers_[seq] = acked;
  // Sequence numbers only grow, so the smallest is the oldest.
  if (answers_.size() > kAnswersKept) answers_.erase(answers_.begin());
}

bool AirPeer::on_datagram(std::span<const uint8_t> d) {
  auto h = parse_header(d);
  if (!h) return false;
  std::unique_lock lk(mu_);
  if (AirKind(h->kind) != AirKind::kData) {
    // Answers are handled before the channel and drop checks, so listen and drop_next cannot hide
    // them.
    if (h->dst_id == id_) remember_answer(h->seq, AirKind(h->kind) == AirKind::kAck);
    lk.unlock();
    cv_.notify_all();
    return false;
  }
  if (h->rf_channel != channel_) return false;
  if (drop_ > 0) {
    --drop_;
    return false;
  }
  DataPacket p = parse_data(d);
  Heard heard;
  heard.head = *h;
  heard.type = mac_type(p.hdr.mac);
  heard.src = mac_src(p.hdr.mac);
  heard.dst = mac_dst(p.hdr.mac);
  heard.ack_request = (h->flags & kAirFlagAckRequest) != 0;
  heard.hec_bad = hec_bad(p);
  heard.crc_bad = crc_bad(p);
  heard.body = std::move(p.body);
  if (drop_filter_ && drop_filter_(heard)) return false;
  bool ack = h->dst_id == id_ && !heard.hec_bad && !heard.crc_bad;
  // Only a packet that would otherwise be acknowledged uses up a refusal, and a refused packet is
  // still queued in heard_.
  if (ack && (!auto_ack_ || refuse_ > 0)) {
    if (refuse_ > 0) --refuse_;
    ack = false;
  }
  if (ack) ++acks_sent_;
  heard_.push_back(std::move(heard));
  lk.unlock();
  cv_.notify_all();
  return ack;
}

std::optional<AirPeer::Heard> AirPeer::wait_packet(std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  if (!cv_.wait_for(lk, timeout, [&] { return !heard_.empty(); })) return std::nullopt;
  Heard h = std::move(heard_.front());
  heard_.pop_front();
  return h;
}

size_t AirPeer::heard_count() const {
  std::lock_guard lk(mu_);
  return heard_.size();
}

bool AirPeer::wait_acked(uint32_t seq, std::chrono::milliseconds timeout) {
  // A timeout gives nullopt, which does not equal true, so an unknown fate returns false just as a
  // refusal does.
  return wait_answer(seq, timeout) == std::optional<bool>(true);
}

std::optional<bool> AirPeer::wait_answer(uint32_t seq, std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  if (!cv_.wait_for(lk, timeout, [&] { return answers_.count(seq) != 0; })) return std::nullopt;
  return answers_[seq];
}

uint64_t AirPeer::acks_sent() const {
  std::lock_guard lk(mu_);
  return acks_sent_;
}

}  // namespace camd::air
