#include "alarm_handle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "api_thr.h"
#include "array_queue.h"
#include "cmap.h"
#include "utils_log.h"

namespace {

constexpr int kQueueEvents = 10;
// Registration is refused once the map holds more than this many subscribers.
constexpr int kSubscribersBeforeFull = 10;
constexpr auto kIdleWait = std::chrono::milliseconds(200);

enum : int { kUninit = 0, kInit = 1, kStarted = 2 };

// Serialises the life-cycle operations among themselves.
std::mutex g_life;
// Held shared by the operations that use the map and the queue, exclusively
// while init and uninit make or free them.
std::shared_mutex g_alive;
std::atomic<int> g_state{kUninit};
std::atomic<int> g_push_flag{1};
std::atomic<bool> g_stop{false};
// Never destroyed: the process may exit while it runs (a signal's handler
// calls exit), and destroying a running thread ends it in std::terminate.
std::thread &g_thread = *new std::thread;

std::mutex g_last_lock;
alarm_event g_last{};

cmap g_subscribers{};
array_queue *g_queue = nullptr;

// Wakes the dispatch thread on a push or a stop instead of letting it sleep
// out its idle wait.
std::mutex g_wake_lock;
std::condition_variable g_wake;

void wake() {
  std::lock_guard<std::mutex> lock(g_wake_lock);
  g_wake.notify_all();
}

bool queue_empty() { return array_queue_is_empty(g_queue) == 0; }

// Copies subscriber i under the map's lock, so the record may be freed by an
// unregister right after: the dispatch thread never reads it again.
bool subscriber_at(int i, alarm_cb_info *out) {
  cmtx_hold hold(g_subscribers.mutex);
  cmap_entry *e = cmap_index_get(&g_subscribers, i);
  if (e == nullptr || e->value == nullptr) return false;
  *out = *static_cast<const alarm_cb_info *>(e->value);
  return true;
}

void dispatch(const alarm_event &ev) {
  alarm_cb_info sub;
  for (int i = 0; subscriber_at(i, &sub); ++i) {
    if (sub.callback != nullptr && (sub.filter == ALARM_FILTER_ALL || sub.filter == ev.type)) {
      sub.callback(sub.filter, ev.type, ev.time, ev.value);
    }
  }
}

void alarm_main_loop() {
  API_THR_SetName("alarm_loop");
  while (!g_stop.load()) {
    alarm_event ev{};
    if (array_queue_pop(g_queue, &ev) != 0) {
      std::unique_lock<std::mutex> lock(g_wake_lock);
      g_wake.wait_for(lock, kIdleWait, [] { return g_stop.load() || !queue_empty(); });
      continue;
    }
    dispatch(ev);
  }
}

// Joins the dispatch thread when one runs. Caller holds g_life.
void stop_locked() {
  if (g_thread.joinable()) {
    g_stop = true;
    wake();
    g_thread.join();
  }
  if (g_state.load() == kStarted) g_state = kInit;
}

}  // namespace

int alarm_handle_init() {
  std::lock_guard<std::mutex> life(g_life);
  std::unique_lock<std::shared_mutex> alive(g_alive);
  if (g_state.load() != kUninit) return 0;
  g_push_flag = 1;
  g_stop = false;
  {
    std::lock_guard<std::mutex> lock(g_last_lock);
    g_last = alarm_event{};
  }
  cmap_init(&g_subscribers);
  g_queue = array_queue_create(kQueueEvents, sizeof(alarm_event));
  g_state = kInit;
  LOG_I("alarm_handle_init done");
  return 0;
}

int alarm_handle_start() {
  std::lock_guard<std::mutex> life(g_life);
  if (g_state.load() != kInit) {
    LOG_E("alarm_handle_init first");
    return -1;
  }
  g_stop = false;
  try {
    g_thread = std::thread(alarm_main_loop);
  } catch (const std::system_error &) {
    LOG_E("pthread_create alarm_main_loop error");
    return -1;
  }
  g_state = kStarted;
  LOG_I("alarm_handle_start done");
  return 0;
}

int alarm_handle_stop() {
  std::lock_guard<std::mutex> life(g_life);
  stop_locked();
  LOG_I("alarm_handle_stop done");
  return 0;
}

int alarm_handle_uninit() {
  std::lock_guard<std::mutex> life(g_life);
  stop_locked();
  std::unique_lock<std::shared_mutex> alive(g_alive);
  if (g_state.load() != kUninit) {
    g_state = kUninit;
    array_queue_destory(g_queue);
    g_queue = nullptr;
    cmap_destory(&g_subscribers);
    g_subscribers = cmap{};
  }
  LOG_I("alarm_handle_uninit done");
  return 0;
}

int alarm_event_callback_register(alarm_event_callback callback, const char *name, int filter) {
  std::shared_lock<std::shared_mutex> alive(g_alive);
  if (g_state.load() < kInit) {
    LOG_E("alarm state error");
    return -1;
  }
  if (name == nullptr) return -1;
  // The size check and the insert under one hold, so two registrations at
  // once cannot pass the limit.
  cmtx_hold hold(g_subscribers.mutex);
  if (cmap_size(&g_subscribers) > kSubscribersBeforeFull) {
    LOG_W("register error, full infos");
    return -1;
  }
  auto *info = static_cast<alarm_cb_info *>(std::calloc(1, sizeof(alarm_cb_info)));
  if (info == nullptr) return -1;
  info->filter = filter;
  info->callback = callback;
  std::strncpy(info->name, name, sizeof(info->name) - 1);
  if (cmap_pkey_insert(&g_subscribers, info->name, info) != 0) {
    std::free(info);
    LOG_E("cmap_pkey_insert error, %s maybe exist", name);
    return -1;
  }
  LOG_I("cmap_pkey_insert success, key %s", info->name);
  return 0;
}

int alarm_event_callback_unregister(const char *name) {
  std::shared_lock<std::shared_mutex> alive(g_alive);
  if (g_state.load() <= kUninit) {
    LOG_E("alarm state error");
    return -1;
  }
  if (name == nullptr) return -1;
  void *info = nullptr;
  {
    cmtx_hold hold(g_subscribers.mutex);
    info = cmap_pkey_find(&g_subscribers, name);
    if (info != nullptr) cmap_pkey_erase(&g_subscribers, name);
  }
  if (info == nullptr) {
    LOG_W("%s unregister subscribe error, never exist", name);
    return -1;
  }
  std::free(info);
  LOG_W("%s unregister subscribe done", name);
  return 0;
}

int alarm_event_push(const alarm_event *e) {
  if (g_push_flag.load() != 1) return 0;
  std::shared_lock<std::shared_mutex> alive(g_alive);
  if (g_state.load() < kInit) {
    LOG_E("alarm state error");
    return -1;
  }
  if (e == nullptr) return -1;
  {
    // The full test and the push as one step: a push never drops a queued event.
    cmtx_hold hold(g_queue->mutex);
    if (array_queue_is_full(g_queue) == 0) {
      LOG_W("m_alarm_info full");
      return -1;
    }
    {
      std::lock_guard<std::mutex> lock(g_last_lock);
      g_last = *e;
    }
    array_queue_push(g_queue, e);
  }
  wake();
  return 0;
}

int alarm_event_get_last(alarm_event *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(g_last_lock);
  *out = g_last;
  return 0;
}

int alarm_event_set_push_flag(int flag) {
  g_push_flag = flag;
  return 0;
}
