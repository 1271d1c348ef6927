// The camera answers the wireless queries in its Wi-Fi chip's driver.
#include "wireless.h"

#include <sys/ioctl.h>

int wireless_ioctl(int fd, unsigned long request, struct iwreq *req) { return ioctl(fd, request, req); }
