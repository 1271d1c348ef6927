// The TF card service: presence and mount state, the card event thread
// "card_status_loop", and the size report.
#include "tfcard_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_utils.h"
#include "tfcard_internal.h"
#include "uevent.h"
#include "utils_log.h"

namespace {

constexpr int kEventBufferBytes = 1024;
constexpr int kEventMax = 2048;
// Serves as poll timeout and as the sleep without a socket, so an idle thread notices a stop
// request after about 100 ms.
constexpr int kWaitMs = 100;
// The periodic check stops after this many read-only remounts.
constexpr int kRemountLimit = 4;

// Searches the text for substrings, so events of the partition mmcblk0p1 match too, while those of
// mmcblk1 change nothing. An add leaves mounted alone; the next periodic check finds that out.
void card_event(TfcardState &s, const char *event) {
  if (std::strstr(event, "add") != nullptr && std::strstr(event, "mmcblk0") != nullptr) {
    s.remount_count = 0;
    s.present = 1;
  } else if (std::strstr(event, "remove") != nullptr && std::strstr(event, "mmcblk0") != nullptr) {
    s.remount_count = 0;
    s.present = 0;
    s.mounted = 0;
    s.fs_checked = false;
  }
}

void periodic_check(TfcardState &s) {
  // Each check of a read-only card can add a remount. Once the count reaches 4 the checks pause
  // until a card event, a format or a new init clears it.
  if (s.present != 1 || s.remount_count >= kRemountLimit) return;
  const std::string path = tfcard_path();
  s.mounted = Mtdblock_CheckMount(path.c_str()) == 0 ? 1 : 0;
  if (s.mounted == 0) tfcard_fs_hint();
}

}  // namespace

TfcardState &tfcard_state() {
  static TfcardState s;
  return s;
}

std::string tfcard_path() {
  const char *p = tfcard_state().path;
  // The pointer is kept, not the text, so the settings must outlive the service. The limit of 128
  // matches the size of the settings field and bounds the read if its terminator is missing.
  return p != nullptr ? std::string(p, strnlen(p, 128)) : std::string();
}

void card_status_loop(TfcardState &s) {
  const int fd = uevent_open(kEventBufferBytes);
  if (fd < 0) LOG_E("card event socket cannot be opened: %s", std::strerror(errno));
  char msg[kEventMax + 1];
  while (!s.thread.stopping()) {
    // Without the socket the thread still follows the mount state, but insertions and removals no
    // longer reach it; present then changes only through the self check or the realtime check.
    if (fd < 0) {
      if (!s.thread.sleep_ms(kWaitMs)) break;
      periodic_check(s);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kWaitMs);
    if (ready > 0) {
      const ssize_t n = recv(fd, msg, kEventMax, 0);
      if (n <= 0) continue;
      // The buffer is one byte longer than the largest receive, so this index is valid even when n
      // is 2048.
      msg[n] = '\0';  // the header line ends at the first NUL
      card_event(s, msg);
    } else if (ready == 0) {
      // Runs only after a quiet 100 ms; a burst of events postpones it.
      periodic_check(s);
    }
  }
  if (fd >= 0) close(fd);
}

int tfcard_handle_init(const char *path) {
  if (path == nullptr) return -1;
  TfcardState &s = tfcard_state();
  // The thread works on the same state, so it must be joined before the fields are reset. A
  // repeated init therefore leaves the service stopped until the next start.
  s.thread.stop();
  s.path = path;
  s.present = 0;
  s.mounted = 0;
  s.remount_count = 0;
  s.fs_checked = false;
  tfcard_handle_self_check();
  return 0;
}

int tfcard_handle_start() {
  TfcardState &s = tfcard_state();
  // A second start is harmless and reports success; a start before init fails because no path is
  // set.
  if (s.thread.started()) return 0;
  if (s.path == nullptr || !s.thread.start("card_status_loop", [&s] { card_status_loop(s); })) {
    LOG_E("pthread_create card_status_loop error");
    return -1;
  }
  return 0;
}

int tfcard_handle_stop() {
  tfcard_state().thread.stop();
  return 0;
}

int tfcard_handle_self_check() {
  TfcardState &s = tfcard_state();
  s.present = is_file_exist("/dev/mmcblk0") == 0 || is_file_exist("/dev/mmcblk1") == 0 ? 1 : 0;
  const std::string path = tfcard_path();
  s.mounted = Mtdblock_CheckMount(path.c_str()) == 0 ? 1 : 0;
  if (s.present == 1 && s.mounted == 0) tfcard_fs_hint();
  return 0;
}

int is_card_mount() {
  TfcardState &s = tfcard_state();
  // Answers from the last stored words without reading the mount table, so it may lag behind
  // check_card_mount_realtime.
  if (s.mounted == 1) return 2;
  return s.present == 1 ? 1 : 0;
}

int tfcard_info_get(uint64_t *total_mb, uint64_t *free_mb) {
  if (total_mb == nullptr || free_mb == nullptr) return -1;
  *total_mb = 0;
  *free_mb = 0;
  const int state = is_card_mount();
  if (state == 0) {
    LOG_W("sd card is not insert !");
    return -1;
  }
  // Unmounted, the mount point is a folder of the flash: its size is not the
  // card's.
  if (state != 2) {
    LOG_W("sd card is not mounted !");
    return -1;
  }
  tf_space_info info{};
  const std::string path = tfcard_path();
  get_system_tf_info(path.c_str(), &info);
  // The record was zeroed before the call, so a total of 0 means no size was obtained.
  if (info.total_bytes == 0) return -1;
  // The log shows bytes; the results are shifted down to whole MB, so 1572864 bytes become 1.
  LOG_I("total_size:%llu, info.free_size:%llu", static_cast<unsigned long long>(info.total_bytes),
        static_cast<unsigned long long>(info.free_bytes));
  *total_mb = info.total_bytes >> 20;
  *free_mb = info.free_bytes >> 20;
  return 0;
}
