#pragma once
#include <pthread.h>

// Starts a joinable thread with a 4 MiB stack. 0, or -1 after printing
// "pthread_create error %s\n" with the error text.
int pthread_create_4m(pthread_t *thread, void *(*start)(void *), void *arg);
