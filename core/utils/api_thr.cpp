/*
 * Runs a detached worker thread whose control block is shared between the worker and its owner.
 * The owner clears keep_running to ask for the end, the worker polls it and clears running as its
 * last act, and only then is the block freed. Since a detached thread cannot be joined, polling
 * running takes the place of a join.
 */
#include "api_thr.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kStartChecks = 10;      // 1 ms each
constexpr int kDestroyWaits = 1000;   // 20 ms each
constexpr useconds_t kDestroyStepUs = 20000;

}  // namespace

API_THR *API_THR_Create(const char *name, int stack_size, API_THR_Start start, void *user_ctx) {
  if (start == nullptr) return nullptr;
  auto *t = new (std::nothrow) API_THR{};
  if (t == nullptr) return nullptr;
  t->quit = 0;
  t->keep_running = 1;
  // Set before the thread exists, so a destroy right after creation still waits for the worker.
  t->running = 1;
  t->started = 0;
  t->user_ctx = user_ctx;
  pthread_mutex_init(&t->mutex, nullptr);

  size_t stack = stack_size < 1024 ? 4096 : static_cast<size_t>(stack_size);
  // pthread_attr_setstacksize refuses less than the minimum. A request of 512 becomes 4096 and is
  // then raised to PTHREAD_STACK_MIN if that is larger.
  if (stack < static_cast<size_t>(PTHREAD_STACK_MIN)) stack = PTHREAD_STACK_MIN;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  pthread_attr_setstacksize(&attr, stack);

  // Held across pthread_create so that a worker that ends at once waits in API_THR_Cancel until
  // the thread handle is stored.
  pthread_mutex_lock(&t->mutex);
  int rc = pthread_create(&t->thread, &attr, start, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::printf("API_THR_Create can not create thread: %s\n", std::strerror(rc));
    pthread_mutex_unlock(&t->mutex);
    pthread_mutex_destroy(&t->mutex);
    delete t;
    return nullptr;
  }
  pthread_mutex_unlock(&t->mutex);
  for (int i = 0; i < kStartChecks && t->started == 0; ++i) usleep(1000);
  return t;
}

void *API_THR_GetUserCtx(API_THR *t) {
  if (t == nullptr) return nullptr;
  t->started = 1;
  return t->user_ctx;
}

int API_THR_Triger(API_THR *t) { return t != nullptr ? t->keep_running.load() : 0; }

// Once the mutex is released the owner may free the block, so the worker must not touch it
// afterwards.
int API_THR_Cancel(API_THR *t) {
  if (t == nullptr) return 0;
  pthread_mutex_lock(&t->mutex);
  t->running = 0;
  t->keep_running = 0;
  pthread_mutex_unlock(&t->mutex);
  return 0;
}

int API_THR_Destory(API_THR *t) {
  if (t == nullptr) return 0;
  pthread_mutex_lock(&t->mutex);
  if (t->quit == 1) {
    pthread_mutex_unlock(&t->mutex);
    return 0;
  }
  t->quit = 1;
  t->keep_running = 0;
  bool running = t->running == 1;
  pthread_mutex_unlock(&t->mutex);
  // The sleep is taken without the mutex, which lets the worker get into API_THR_Cancel. The limit
  // is 1000 waits of 20 ms, or 20 s. Called from the worker itself, this would wait for its own
  // end.
  for (int i = 0; running && i < kDestroyWaits; ++i) {
    usleep(kDestroyStepUs);
    pthread_mutex_lock(&t->mutex);
    t->quit = 1;
    t->keep_running = 0;
    running = t->running == 1;
    pthread_mutex_unlock(&t->mutex);
  }
  if (running) {
    std::printf("API_THR_Destory: thread still running, block kept\n");
    return 0;
  }
  pthread_mutex_destroy(&t->mutex);
  delete t;
  return 1;
}

void API_THR_SetName(const char *name) {
  if (name == nullptr) return;
  // Linux allows 15 characters and the terminator; a longer name is cut here, as
  // pthread_setname_np would refuse it.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s", name);
  pthread_setname_np(pthread_self(), buf);
}

// This is the mutex that API_THR_Cancel and API_THR_Destory take, so calling either while holding
// it deadlocks.
int API_THR_Lock(API_THR *t) {
  if (t == nullptr) return 0;
  pthread_mutex_lock(&t->mutex);
  return 1;
}

int API_THR_Unlock(API_THR *t) {
  if (t == nullptr) return 0;
  pthread_mutex_unlock(&t->mutex);
  return 1;
}
