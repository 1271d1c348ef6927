#include "air_link.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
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
  // The steady clock is CLOCK_MONOTONIC: the timer takes arrivals as they are.
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer_fd_ < 0) {
    int e = errno;
    ::close(wake_fd_);
    ::close(fd_);
    errno = e;
    throw_errno("timerfd_create");
  }
}

AirLink::~AirLink() {
  stop();
  ::close(timer_fd_);
  ::close(wake_fd_);
  ::close(fd_);
}

void AirLink::set_peer(uint16_t port) { peer_port_ = port; }

void AirLink::start(Receiver receiver) {
  std::lock_guard lk(mu_);
  if (started_) return;
  started_ = true;
  receiver_ = std::move(receiver);
  receiver_thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "air_link");
    recv_loop();
  });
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
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof(one));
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
  queue_locked(tx.arrival, std::move(datagram));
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
  queue_locked(arrival, std::move(d));
}

namespace {

// Sets the timer to go off at `at` (CLOCK_MONOTONIC, absolute); a time already
// past makes it go off at once.
void arm(int timer_fd, AirLink::Clock::time_point at) {
  uint64_t ns = std::max<uint64_t>(to_air_ns(at), 1);  // 0 would disarm it
  itimerspec its{};
  its.it_value.tv_sec = static_cast<time_t>(ns / 1000000000ull);
  its.it_value.tv_nsec = static_cast<long>(ns % 1000000000ull);
  ::timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &its, nullptr);
}

}  // namespace

void AirLink::queue_locked(Clock::time_point arrival, std::vector<uint8_t> datagram) {
  auto it = pending_.emplace(arrival, std::move(datagram));
  if (it == pending_.begin()) arm(timer_fd_, arrival);
}

void AirLink::send_due() {
  uint64_t expirations;
  (void)!::read(timer_fd_, &expirations, sizeof(expirations));
  std::vector<std::vector<uint8_t>> due;
  uint16_t peer;
  {
    std::lock_guard lk(mu_);
    Clock::time_point now = Clock::now();
    while (!pending_.empty() && pending_.begin()->first <= now) {
      due.push_back(std::move(pending_.begin()->second));
      pending_.erase(pending_.begin());
    }
    if (!pending_.empty()) arm(timer_fd_, pending_.begin()->first);
    peer = peer_port_;
  }
  if (peer == 0) return;
  sockaddr_in to = loopback(peer);
  for (const auto &d : due) {
    (void)::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
  }
}

void AirLink::recv_loop() {
  std::vector<uint8_t> buf(kMaxDatagram + 1);
  pollfd fds[3] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {timer_fd_, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 3, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[2].revents != 0) send_due();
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
