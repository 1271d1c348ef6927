// The request pipe between API callers and the link thread.
#include "link/rf_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <semaphore>

#include "rf_log.h"

// Carries requests from calling threads to the link thread over a pipe and makes each caller wait
// for its completion. The semaphore lives on the poster's stack and its address travels inside the
// request, so rf_request_done can release exactly that poster. Pipe ends and writes are guarded by
// pipe_mu.
struct RfRequestDone {
  std::binary_semaphore sem{0};
};

namespace {

// How often a waiting poster looks whether the link thread is still there.
constexpr auto kPosterCheck = std::chrono::milliseconds(50);

}  // namespace

void rf_link_ctx_init(RfLinkTaskCtx &l) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    rf_syserr(__func__, "pipe", errno);
    return;
  }
  l.pipe_rd = fds[0];
  l.pipe_wr = fds[1];
}

void rf_link_ctx_close(RfLinkTaskCtx &l) {
  // post_request tests pipe_wr under the same mutex, so it cannot write to a descriptor closed
  // here.
  std::lock_guard lock(l.pipe_mu);
  if (l.pipe_wr >= 0) close(l.pipe_wr);
  if (l.pipe_rd >= 0) close(l.pipe_rd);
  l.pipe_wr = l.pipe_rd = -1;
}

int write_request(int fd, const RfLinkRequest &r) {
  const auto *p = reinterpret_cast<const uint8_t *>(&r);
  size_t done = 0;
  // If a write takes 40 of the 72 bytes, the next one starts at offset 40 and asks for 32.
  while (done < sizeof(r)) {
    ssize_t n = write(fd, p + done, sizeof(r) - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      rf_syserr(__func__, "write", errno);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(sizeof(r));
}

int read_request(int fd, RfLinkRequest *r) {
  auto *p = reinterpret_cast<uint8_t *>(r);
  size_t done = 0;
  while (done < sizeof(*r)) {
    ssize_t n = read(fd, p + done, sizeof(*r) - done);
    // End of file in the middle of a record also returns 0, and the partial record must not be
    // used.
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      rf_syserr(__func__, "read", errno);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(sizeof(*r));
}

// After `ended` is seen the semaphore is tried once more, because the release may have come
// between the timeout and that test.
int post_request(RfLinkTaskCtx &l, RfLinkRequest &r) {
  RfRequestDone done;
  r.done = &done;
  {
    std::lock_guard lock(l.pipe_mu);
    if (l.ended || l.pipe_wr < 0 || write_request(l.pipe_wr, r) < 0) return -1;
  }
  // The link thread sets `ended` only after its last request was released.
  while (!done.sem.try_acquire_for(kPosterCheck))
    if (l.ended) return done.sem.try_acquire() ? 0 : -1;
  return 0;
}

void rf_request_done(const RfLinkRequest &r) {
  if (r.done != nullptr) r.done->sem.release();
}
