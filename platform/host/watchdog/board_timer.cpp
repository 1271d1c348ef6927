// The watchdog's count-down process. It is forked from camd (twice, so that
// nobody has to reap it) and from then on runs only system calls that are safe
// after a fork in a threaded program: everything it needs is prepared before.
#include "board_timer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device_root.h"

namespace camd::host {
namespace {

// One command from the model to its count-down.
struct TimerMsg {
  int32_t cmd;
  int32_t value;
};
static_assert(sizeof(TimerMsg) == 8);

constexpr int32_t kCmdKeepalive = 'K';
constexpr int32_t kCmdTimeout = 'T';
constexpr int32_t kCmdStop = 'D';
// How often the count-down looks whether its token is still in force.
constexpr int64_t kTokenCheckMs = 200;

// What the count-down process works with, all made before the fork.
struct Plan {
  const char *token_file;
  const char *token;
  size_t token_len;
  const char *reset_dir;
  const char *reset_file;
  const char *reset_new;  // written first, then renamed to reset_file
};

int64_t mono_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool token_in_force(const Plan &p) {
  int fd = open(p.token_file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[128];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n == static_cast<ssize_t>(p.token_len) && memcmp(buf, p.token, p.token_len) == 0;
}

// "watchdog not fed for N s\n" without any library formatting.
size_t reset_text(char *out, size_t size, int timeout_s) {
  static const char head[] = "watchdog not fed for ";
  static const char tail[] = " s\n";
  char digits[12];
  size_t nd = 0;
  unsigned v = timeout_s > 0 ? static_cast<unsigned>(timeout_s) : 0u;
  do {
    digits[nd++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && nd < sizeof digits);
  size_t len = 0;
  for (size_t i = 0; i + 1 < sizeof head && len < size; ++i) out[len++] = head[i];
  while (nd > 0 && len < size) out[len++] = digits[--nd];
  for (size_t i = 0; i + 1 < sizeof tail && len < size; ++i) out[len++] = tail[i];
  return len;
}

void record_reset(const Plan &p, int timeout_s) {
  // The record appears whole: whoever looks for it never reads it half written.
  int fd = open(p.reset_new, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT && mkdir(p.reset_dir, 0755) == 0) {
    fd = open(p.reset_new, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) return;
  char text[64];
  size_t len = reset_text(text, sizeof text, timeout_s);
  (void)!write(fd, text, len);
  close(fd);
  rename(p.reset_new, p.reset_file);
}

// Leaves the count-down with nothing of camd's but its command socket: default
// signal handling, no inherited descriptors (a test runner waiting for the
// test's output pipes must not wait for this process), the socket as fd 3.
int detach_from_camd(int sock) {
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(s, &sa, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  prctl(PR_SET_NAME, "watchdog-timer", 0, 0, 0);

  int high = fcntl(sock, F_DUPFD_CLOEXEC, 100);
  int null_fd = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
  dup2(high, 3);
  if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
    rlimit lim{};
    rlim_t last = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? lim.rlim_cur : 4096;
    for (rlim_t fd = 4; fd < last; ++fd) close(static_cast<int>(fd));
  }
  return 3;
}

[[noreturn]] void count_down(int sock, const Plan &p, int timeout_s) {
  sock = detach_from_camd(sock);
  int64_t deadline = mono_ms() + int64_t{timeout_s} * 1000;
  for (;;) {
    if (!token_in_force(p)) _exit(0);
    int64_t now = mono_ms();
    if (now >= deadline) {
      record_reset(p, timeout_s);
      if (token_in_force(p)) unlink(p.token_file);
      _exit(0);
    }
    int wait_ms = static_cast<int>(deadline - now < kTokenCheckMs ? deadline - now : kTokenCheckMs);
    if (sock < 0) {
      timespec ts{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
      continue;
    }
    pollfd pfd{sock, POLLIN, 0};
    if (poll(&pfd, 1, wait_ms) <= 0) continue;
    TimerMsg msg{};
    ssize_t n = recv(sock, &msg, sizeof msg, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof msg)) {
      // camd closed the device or ended: nobody feeds the timer any more.
      close(sock);
      sock = -1;
      continue;
    }
    switch (msg.cmd) {
      case kCmdStop:
        _exit(0);
      case kCmdTimeout:
        if (msg.value > 0) timeout_s = msg.value;
        [[fallthrough]];
      case kCmdKeepalive:
        deadline = mono_ms() + int64_t{timeout_s} * 1000;
        break;
      default:
        break;
    }
  }
}

std::string make_token() {
  static std::atomic<unsigned> counter{0};
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(ts.tv_sec) + "." +
         std::to_string(ts.tv_nsec) + "\n";
}

}  // namespace

std::unique_ptr<BoardTimer> BoardTimer::start(int timeout_s) {
  if (timeout_s < 1) return nullptr;
  namespace fs = std::filesystem;
  const std::string state_dir = root_path(kWatchdogStateDir);
  const std::string token_file = state_dir + "/armed";
  const std::string reset_file = root_path(kWatchdogResetFile);
  const std::string reset_dir = fs::path(reset_file).parent_path().string();
  const std::string reset_new = reset_file + ".new";
  const std::string token = make_token();
  std::error_code ec;
  fs::create_directories(state_dir, ec);
  {
    // A newer token replaces an older count-down's at once (rename is atomic).
    std::string tmp = token_file + ".new";
    std::ofstream(tmp, std::ios::trunc) << token;
    fs::rename(tmp, token_file, ec);
    if (ec) return nullptr;
  }
  Plan plan{token_file.c_str(), token.c_str(), token.size(), reset_dir.c_str(), reset_file.c_str(), reset_new.c_str()};

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    fs::remove(token_file, ec);
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(sv[0]);
    pid_t timer = fork();
    if (timer == 0) count_down(sv[1], plan, timeout_s);
    _exit(timer < 0 ? 1 : 0);
  }
  close(sv[1]);
  // The model's own descriptor keeps out of the low numbers product code gets.
  if (int high = fcntl(sv[0], F_DUPFD_CLOEXEC, 100); high >= 0) {
    close(sv[0]);
    sv[0] = high;
  }
  bool started = pid > 0;
  if (started) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // ECHILD: someone else reaped it (children ignored); the count-down runs.
    if (r == pid) started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!started) {
    close(sv[0]);
    fs::remove(token_file, ec);
    return nullptr;
  }
  return std::unique_ptr<BoardTimer>(new BoardTimer(sv[0], token_file, token));
}

BoardTimer::BoardTimer(int sock, std::string token_file, std::string token)
    : sock_(sock), token_file_(std::move(token_file)), token_(std::move(token)) {}

BoardTimer::~BoardTimer() {
  if (sock_ >= 0) close(sock_);
}

void BoardTimer::send(int cmd, int value) {
  if (sock_ < 0) return;
  TimerMsg msg{cmd, value};
  (void)!::send(sock_, &msg, sizeof msg, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void BoardTimer::keepalive() { send(kCmdKeepalive, 0); }

void BoardTimer::set_timeout(int timeout_s) { send(kCmdTimeout, timeout_s); }

void BoardTimer::stop() {
  send(kCmdStop, 0);
  if (sock_ >= 0) close(sock_);
  sock_ = -1;
  // Should the message not have arrived, the missing token ends it all the same.
  std::ifstream in(token_file_);
  std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  if (current == token_) std::filesystem::remove(token_file_, ec);
}

}  // namespace camd::host
