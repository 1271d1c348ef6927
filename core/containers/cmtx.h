#pragma once
// A recursive mutex on the heap: the owner may lock it again, and every lock
// needs its unlock. Used by the containers and by callers that guard state
// shared with C-style callbacks.
#include <pthread.h>

typedef pthread_mutex_t *cmtx;

// A new recursive mutex, or NULL when it cannot be allocated or initialised.
cmtx cmtx_create();
// The pthread lock and unlock results (0 on success); EINVAL for NULL.
int cmtx_enter(cmtx m);
int cmtx_leave(cmtx m);
// Destroys and frees the mutex; NULL is ignored.
void cmtx_delete(cmtx m);

// Holds a cmtx for the lifetime of the object.
class cmtx_hold {
 public:
  explicit cmtx_hold(cmtx m) : m_(m) { cmtx_enter(m_); }
  ~cmtx_hold() { cmtx_leave(m_); }
  cmtx_hold(const cmtx_hold &) = delete;
  cmtx_hold &operator=(const cmtx_hold &) = delete;

 private:
  cmtx m_;
};
