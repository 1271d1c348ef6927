#pragma once
// API_THR: a detached worker thread with a stop handshake.
//
//   void *worker(void *arg) {
//     auto *t = static_cast<API_THR *>(arg);
//     auto *ctx = API_THR_GetUserCtx(t);   // first
//     while (API_THR_Triger(t) == 1) { ...work... }
//     API_THR_Cancel(t);                   // last
//     return nullptr;
//   }
//
// The owner calls API_THR_Destory from another thread; it asks the thread to
// stop, waits for its API_THR_Cancel and frees the block.
#include <pthread.h>

#include <atomic>

struct API_THR {
  char name[32];  // not filled
  std::atomic<int> quit;          // destruction has begun
  std::atomic<int> keep_running;  // 1 while the thread should go on
  std::atomic<int> running;       // 1 until the thread marks its own end
  void *user_ctx;
  std::atomic<int> started;  // the thread has taken its context
  pthread_t thread;
  pthread_mutex_t mutex;  // guards quit, keep_running and running
};

using API_THR_Start = void *(*)(void *);

// Creates the block and a detached thread running start(block), with a stack
// of stack_size bytes (4096 when below 1024; never below the system minimum).
// Waits up to about 10 ms for the thread to take its context. NULL when the
// block or the thread cannot be created ("API_THR_Create can not create
// thread: %s\n").
API_THR *API_THR_Create(const char *name, int stack_size, API_THR_Start start, void *user_ctx);
// user_ctx, and marks the thread started; NULL for NULL.
void *API_THR_GetUserCtx(API_THR *t);
// keep_running (0 for NULL).
int API_THR_Triger(API_THR *t);
// Clears running and keep_running: the thread's last call. 0 (also for NULL).
int API_THR_Cancel(API_THR *t);
// 1 after freeing the block; 0 for NULL, when destruction has already begun,
// or when the thread is still running after about 20 s (the block is then
// left allocated, since the thread may still read it).
int API_THR_Destory(API_THR *t);
// Names the calling thread (when name is not NULL).
void API_THR_SetName(const char *name);
// 1 after locking / unlocking the block mutex, 0 for NULL.
int API_THR_Lock(API_THR *t);
int API_THR_Unlock(API_THR *t);
