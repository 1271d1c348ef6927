#ifndef HOST_LINUX_STRING_H
#define HOST_LINUX_STRING_H
#include <string.h>
#endif
