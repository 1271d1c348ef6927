#include "air_link.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "air_packet.h"

namespace camd::air {

namespace {

[[noreturn]] void throw_errno(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

AirLink::AirLink(const AirSettings &settings, uint16_t local_port)
    : settings_(settings), rng_(settings.seed) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw_errno("socket");
  int buf = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
  sockaddr_in a = loopback(local_port);
  if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
    int e = errno;
    ::close(fd_);
    errno = e;
    throw_errno("bind");
  }
  socklen_t len = sizeof(a);
  ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    ::close(fd_);
    throw_errno("eventfd");
  }
}

AirLink::~AirLink() {
  stop();
  ::close(wake_fd_);
  ::close(fd_);
}

void AirLink::set_peer(uint16_t port) { peer_port_ = port; }

void AirLink::start(Receiver receiver) {
  std::lock_guard lk(mu_);
  if (started_) return;
  started_ = true;
  receiver_ = std::move(receiver);
  sender_ = std::thread([this] { send_loop(); });
  receiver_thread_ = std::thread([this] { recv_loop(); });
}

void AirLink::stop() {
  {
    std::lock_guard lk(mu_);
    if (stopping_ || !started_) {
      stopping_ = true;
      return;
    }
    stopping_ = true;
  }
  cv_.notify_all();
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof(one));
  if (sender_.joinable()) sender_.join();
  if (receiver_thread_.joinable()) receiver_thread_.join();
}

void AirLink::set_settings(const AirSettings &s) {
  std::lock_guard lk(mu_);
  if (s.seed != settings_.seed) rng_.seed(s.seed);
  settings_ = s;
}

AirSettings AirLink::settings() const {
  std::lock_guard lk(mu_);
  return settings_;
}

AirLink::Counters AirLink::counters() const {
  std::lock_guard lk(mu_);
  return counters_;
}

AirLink::Clock::duration AirLink::air_time(size_t bytes) const {
  std::lock_guard lk(mu_);
  return air_time_locked(bytes);
}

AirLink::Clock::duration AirLink::air_time_locked(size_t bytes) const {
  if (settings_.rate_bps == 0) return {};
  return std::chrono::nanoseconds(uint64_t(bytes) * 8 * 1000000000ull / settings_.rate_bps);
}

uint64_t to_air_ns(AirLink::Clock::time_point t) {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

AirLink::Clock::time_point from_air_ns(uint64_t ns) {
  return AirLink::Clock::time_point(std::chrono::nanoseconds(ns));
}

namespace {

// Writes the arrival into a datagram that carries an air header (raw test
// datagrams without one stay as they are).
void stamp_arrival(std::vector<uint8_t> &d, AirLink::Clock::time_point arrival) {
  if (d.size() < sizeof(AirHeader)) return;
  uint32_t magic;
  std::memcpy(&magic, d.data(), sizeof(magic));
  if (magic != kAirMagic) return;
  uint64_t ns = to_air_ns(arrival);
  std::memcpy(d.data() + offsetof(AirHeader, arrival_ns), &ns, sizeof(ns));
}

}  // namespace

AirLink::Transmission AirLink::send(std::vector<uint8_t> datagram) {
  // What the air carries: the datagram without the simulation's own header.
  size_t on_air = datagram.size() > sizeof(AirHeader) ? datagram.size() - sizeof(AirHeader) : kAckAirBytes;
  std::unique_lock lk(mu_);
  Clock::duration t = air_time_locked(on_air);
  Clock::time_point now = Clock::now();
  Clock::time_point start = busy_until_ > now ? busy_until_ : now;
  Transmission tx;
  tx.end = start + t;
  tx.arrival = tx.end + std::chrono::microseconds(settings_.delay_us);
  busy_until_ = tx.end;
  ++counters_.sent;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (settings_.loss > 0.0 && u(rng_) < settings_.loss) {
    ++counters_.lost;
    return tx;
  }
  if (settings_.bit_error > 0.0 && datagram.size() > sizeof(AirHeader) && u(rng_) < settings_.bit_error) {
    size_t span = datagram.size() - sizeof(AirHeader);
    size_t at = sizeof(AirHeader) + std::uniform_int_distribution<size_t>(0, span - 1)(rng_);
    datagram[at] ^= uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(rng_));
    ++counters_.damaged;
  }
  stamp_arrival(datagram, tx.arrival);
  tx.on_air = peer_port_ != 0;
  pending_.emplace(tx.arrival, std::move(datagram));
  lk.unlock();
  cv_.notify_all();
  return tx;
}

void AirLink::answer(const AirHeader &data, bool ack) {
  Clock::time_point now = Clock::now();
  // The receiver answers as the packet arrives, whenever this thread got to it.
  Clock::time_point heard = from_air_ns(data.arrival_ns);
  if (data.arrival_ns == 0 || heard > now) heard = now;
  std::unique_lock lk(mu_);
  // An ACK goes out in the turn-around after the packet, not behind this end's
  // own queue of packets.
  Clock::time_point arrival = heard + air_time_locked(kAckAirBytes) + std::chrono::microseconds(settings_.delay_us);
  AirKind kind = AirKind::kNoAck;
  if (ack) {
    ++counters_.sent;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (settings_.loss > 0.0 && u(rng_) < settings_.loss) {
      ++counters_.lost;  // the sender hears no ACK: it is told so
    } else {
      kind = AirKind::kAck;
    }
  }
  std::vector<uint8_t> d = build_answer(kind, data.rf_channel, data.seq, data.dst_id, data.src_id);
  stamp_arrival(d, arrival);
  pending_.emplace(arrival, std::move(d));
  lk.unlock();
  cv_.notify_all();
}

void AirLink::send_loop() {
  std::unique_lock lk(mu_);
  while (!stopping_) {
    if (pending_.empty()) {
      cv_.wait(lk);
      continue;
    }
    auto first = pending_.begin();
    if (first->first > Clock::now()) {
      cv_.wait_until(lk, first->first);
      continue;
    }
    std::vector<uint8_t> d = std::move(first->second);
    pending_.erase(first);
    uint16_t peer = peer_port_;
    lk.unlock();
    if (peer != 0) {
      sockaddr_in to = loopback(peer);
      (void)::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    }
    lk.lock();
  }
}

void AirLink::recv_loop() {
  std::vector<uint8_t> buf(kMaxDatagram + 1);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    ssize_t got = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (got < 0) continue;
    {
      std::lock_guard lk(mu_);
      ++counters_.received;
    }
    std::span<const uint8_t> d(buf.data(), size_t(got));
    bool ack = receiver_ ? receiver_(d) : false;
    if (auto owed = answer_owed(d)) answer(*owed, ack);
  }
}

}  // namespace camd::air
