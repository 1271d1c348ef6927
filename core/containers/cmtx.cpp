/*
 * Wraps a recursive pthread mutex in a heap allocation; creation yields either a fully initialised
 * mutex or NULL, and enter and leave answer EINVAL for that NULL instead of handing it to pthread.
 */
#include "cmtx.h"

#include <cerrno>
#include <new>

cmtx cmtx_create() {
  auto *m = new (std::nothrow) pthread_mutex_t;
  if (m == nullptr) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

int cmtx_enter(cmtx m) { return m != nullptr ? pthread_mutex_lock(m) : EINVAL; }

int cmtx_leave(cmtx m) { return m != nullptr ? pthread_mutex_unlock(m) : EINVAL; }

void cmtx_delete(cmtx m) {
  if (m == nullptr) return;
  pthread_mutex_destroy(m);
  delete m;
}
