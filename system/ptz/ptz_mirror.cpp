/*
 * Asks the camera module for the mirror mode afresh on each call; no copy is kept.
 */
#include "ptz_mirror.h"

#include "camera_cmd.h"
#include "sdk_cmd.h"
#include "utils_log.h"

int ptz_mirror_mode() {
  int mode = 0;
  const int ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_MIRROR_GET, &mode);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_VENC_MIRROR_GET Error, ERRCODE: %d", ret);
    return 0;
  }
  return mode;
}
