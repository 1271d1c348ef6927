/*
 * Wraps pthread_create with a larger stack, turning a null argument or failed creation into a
 * printed line and -1.
 */
#include "thread_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int pthread_create_4m(pthread_t *thread, void *(*start)(void *), void *arg) {
  if (thread == nullptr || start == nullptr) {
    std::printf("pthread_create error %s\n", std::strerror(EINVAL));
    return -1;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 0x400000);
  int rc = pthread_create(thread, &attr, start, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error number instead of setting errno.
    std::printf("pthread_create error %s\n", std::strerror(rc));
    return -1;
  }
  return 0;
}
