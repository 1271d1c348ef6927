// The firmware receiver's thread: one upload connection at a time on TCP 3000.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "api_thr.h"
#include "exec_cmd.h"
#include "socket_wrap.h"
#include "upgrade.h"
#include "upgrade_packet.h"
#include "upgrade_target.h"
#include "upgrade_version.h"
#include "utils_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Silence after which a connection is given up, for every wait and read.
constexpr int kSilenceMs = 5000;
// Time a packet has from its first byte to its last (head and data): a tool
// that trickles its bytes cannot keep the one upload connection for itself.
constexpr int kPacketMs = 10000;
// Waits are cut into slices this long so that a stop is seen soon.
constexpr int kSliceMs = 100;
// Time the tool has to read an answer before the connection is closed.
constexpr int kAnswerMs = 2000;
constexpr const char *kFailed = "upgrade failed";

struct UpgradeContext {
  std::atomic<int> receiving{0};  // 1 from the first packet until the answer
  std::atomic<int> run{0};        // 1 while started
  const char *staging = nullptr;
  upgrade_assembly assembly;
  UpgradePacketHead head;
  uint8_t data[UPGRADE_DATA_MAX];
};

UpgradeContext s_ctx;
std::mutex s_thread_mutex;  // start and stop
API_THR *s_thread = nullptr;

// Whether sock has data within kSilenceMs and before deadline (checked slice
// by slice while the run flag holds). false on silence, the deadline, an
// error or a stop.
bool wait_data(int sock, Clock::time_point deadline = Clock::time_point::max()) {
  for (int waited = 0; waited < kSilenceMs; waited += kSliceMs) {
    if (s_ctx.run == 0 || Clock::now() >= deadline) return false;
    pollfd p{sock, POLLIN, 0};
    int r = ::poll(&p, 1, kSliceMs);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) return true;
  }
  return false;
}

// Reads exactly size bytes before deadline, waiting at most kSilenceMs for
// each piece. The bytes read, which is less than size after silence, the
// deadline, a stop or the peer's close (-1 when it closed or failed before the
// first byte).
int read_full(int sock, void *buf, int size, Clock::time_point deadline) {
  int got = 0;
  while (got < size) {
    if (!wait_data(sock, deadline)) return got;
    ssize_t n = ::recv(sock, static_cast<uint8_t *>(buf) + got, static_cast<size_t>(size - got), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return got == 0 ? -1 : got;
    if (n > 0) got += static_cast<int>(n);
  }
  return got;
}

void close_conn(int sock) {
  Socket_ShutDown(sock);
  Socket_Close(sock);
}

// Gives the tool kAnswerMs to read the answer, throwing away what it still
// sends (so that its packets in flight do not reset the connection before
// the answer is read), then closes the connection.
void linger_close(int sock) {
  const auto end = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  char sink[4096];
  while (s_ctx.run != 0 && Clock::now() < end) {
    pollfd p{sock, POLLIN, 0};
    int r = ::poll(&p, 1, kSliceMs);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    ssize_t n = ::recv(sock, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  close_conn(sock);
}

// Sends the answer and, when it went out, closes the connection after the
// tool's time to read it. false when it could not be sent (the connection is
// left open).
bool send_answer(int sock, const char *answer) {
  LOG_W("strRePack: %s", answer);
  if (Socket_Sendn(sock, answer, static_cast<int>(std::strlen(answer))) != 1) {
    LOG_E("facture_Socket_Sendn error \n");
    return false;
  }
  linger_close(sock);
  return true;
}

void drop_caches() { exec_cmd("sync; echo 3 > /proc/sys/vm/drop_caches"); }

// Whether a first packet announces an image that cannot be taken: larger than
// the staging file holds, or named with a version text that is no version.
bool refused_at_announcement(const UpgradePacketHead &head) {
  if (head.sequence != UPGRADE_SEQ_FIRST) return false;
  if (head.total_size > UPGRADE_IMAGE_MAX) {
    LOG_E("image of %d bytes refused: staging holds %d", head.total_size, UPGRADE_IMAGE_MAX);
    return true;
  }
  std::string version;
  if (upgrade_version_of(head.file_name, &version) == upgrade_version_kind::bad) {
    LOG_E("image version %s refused", version.c_str());
    return true;
  }
  return false;
}

// Completes the assembled image and answers. false when the connection is over.
bool finish(int sock) {
  const char *answer = upgrade_complete(s_ctx.assembly.image.get(), s_ctx.assembly.total, s_ctx.head.file_name);
  s_ctx.assembly.reset();
  if (answer == nullptr || !send_answer(sock, answer)) return true;
  s_ctx.receiving = 0;
  return false;
}

// Serves one connection until it ends.
void serve(int sock) {
  timeval tv{3, 0};
  if (Socket_Setopt(sock, SOCKET_OPT_RCVTIMEO, &tv, sizeof tv) != 1 ||
      Socket_Setopt(sock, SOCKET_OPT_SNDTIMEO, &tv, sizeof tv) != 1)
    LOG_E(" facture_Socket_Setopt  failed \n");
  while (s_ctx.run != 0) {
    std::memset(&s_ctx.head, 0, sizeof s_ctx.head);
    std::memset(s_ctx.data, 0, sizeof s_ctx.data);
    // Five seconds for the next packet to begin, then the packet's own time.
    if (!wait_data(sock)) break;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPacketMs);
    int got = read_full(sock, &s_ctx.head, UPGRADE_HEAD_LEN, deadline);
    if (got != UPGRADE_HEAD_LEN) {
      // A head cut short leaves the stream without a frame: the connection ends.
      if (got > 0) LOG_E("error!nRecvLen = %d\n", got);
      if (Clock::now() >= deadline) LOG_E("packet not whole within %d s, connection closed", kPacketMs / 1000);
      break;
    }
    if (refused_at_announcement(s_ctx.head)) {
      s_ctx.assembly.reset();
      if (!send_answer(sock, kFailed)) close_conn(sock);
      return;
    }
    int data_len = s_ctx.head.packet_len - UPGRADE_HEAD_LEN;
    if (s_ctx.head.packet_len < UPGRADE_HEAD_LEN + 1) continue;  // no data follows: dropped
    // A data part beyond the packet area cannot be read into it, and skipping
    // it would trust a length from a head already found wrong.
    if (data_len > UPGRADE_DATA_MAX) {
      LOG_E("packet of %d bytes refused", s_ctx.head.packet_len);
      break;
    }
    if (read_full(sock, s_ctx.data, data_len, deadline) != data_len) {
      if (Clock::now() >= deadline) LOG_E("packet not whole within %d s, connection closed", kPacketMs / 1000);
      break;
    }
    if (s_ctx.head.sequence == UPGRADE_SEQ_FIRST || s_ctx.head.sequence == UPGRADE_SEQ_LAST) drop_caches();
    upgrade_take r = s_ctx.assembly.take(s_ctx.head, s_ctx.data, data_len);
    if (r == upgrade_take::taken && s_ctx.head.sequence == UPGRADE_SEQ_FIRST) s_ctx.receiving = 1;
    if (r == upgrade_take::no_memory) break;
    if (r == upgrade_take::complete && !finish(sock)) return;
  }
  close_conn(sock);
}

void *facture_UpgradeProc(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  API_THR_GetUserCtx(t);
  int ls = Socket_Open(0);
  if (ls > 0) {
    int on = 1;
    Socket_Setopt(ls, SOCKET_OPT_REUSEADDR, &on, sizeof on);
    bool ok = Socket_Bind(ls, nullptr, FACTURE_UPGRADE_PORT) == 1;
    if (!ok) LOG_E(" facture_Socket_Bind  failed \n");
    if (ok && Socket_Listen(ls, 10) != 1) {
      LOG_E(" facture_Socket_Listen\tfailed \n");
      ok = false;
    }
    while (ok && API_THR_Triger(t) == 1 && s_ctx.run != 0) {
      int events = SOCKET_EV_READ;
      if (Socket_Select(ls, &events, 0, 0, 300 * 1000) != 1) break;
      if ((events & SOCKET_EV_READ) == 0) continue;
      int conn = -1;
      if (Socket_Accept(ls, nullptr, nullptr, &conn) != 1) continue;
      serve(conn);
      s_ctx.assembly.reset();
      s_ctx.receiving = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Socket_Close(ls);
  }
  API_THR_Cancel(t);
  return nullptr;
}

}  // namespace

int facture_UpgradeInit() {
  s_ctx.staging = FACTURE_UPGRADE_STAGING;
  return 1;
}

int facture_UpgradeExit() { return 1; }

int facture_UpgradeStart() {
  std::lock_guard<std::mutex> lock(s_thread_mutex);
  if (s_thread != nullptr) return 1;
  s_ctx.run = 1;
  s_thread = API_THR_Create("facture_upgrade", 512 * 1024, facture_UpgradeProc, &s_ctx);
  if (s_thread == nullptr) s_ctx.run = 0;
  return s_thread != nullptr ? 1 : 0;
}

int facture_UpgradeStop() {
  std::lock_guard<std::mutex> lock(s_thread_mutex);
  s_ctx.run = 0;
  if (s_thread != nullptr) API_THR_Destory(s_thread);
  s_thread = nullptr;
  return 1;
}
