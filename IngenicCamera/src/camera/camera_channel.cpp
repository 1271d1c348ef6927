// Rebuild of one stream channel while the other keeps running.
#include "camera_handle.h"
#include "ingenic_motion.h"
#include "ingenic_osd.h"
#include "ingenic_snap.h"
#include "ingenic_venc.h"
#include "ingenic_video.h"
#include "person_handle.h"
#include "utils_log.h"

int camera_venc_start(const camera_venc_param *p) {
  if (p == nullptr || !camera_handle_valid_chn(p->chn)) return -1;
  const int n = p->chn;
  const camera_param *param = camera_handle_param();
  LOG_I("camera_venc_start %d ...", n);
  ingenic_video_channle_init(n);
  // The snapshot channel hangs off the sub stream's encoder group, made anew.
  if (n == INGENIC_SNAP_GROUP) ingenic_snap_channel_attach();
  ingenic_osd_channle_init(n);
  ingenic_osd_time_start(n);
  ingenic_osd_logo_set(n);
  ingenic_osd_customer_txt_set(n, param->osd_info.customer[n].customer_txt);
  ingenic_system_channle_bind(n);
  ingenic_video_channle_start(n);
  if (camera_motion_wanted(param)) ingenic_motion_start();
  if (camera_person_wanted(param)) person_handle_start();
  LOG_I("camera_venc_start %d success", n);
  return 0;
}

int camera_venc_stop(const camera_venc_param *p) {
  if (p == nullptr || !camera_handle_valid_chn(p->chn)) return -1;
  const int n = p->chn;
  const camera_param *param = camera_handle_param();
  LOG_I("camera_venc_stop %d ...", n);
  if (camera_person_wanted(param)) person_handle_stop();
  if (camera_motion_wanted(param)) ingenic_motion_stop();
  ingenic_video_channle_stop(n);
  ingenic_system_channle_unbind(n);
  ingenic_osd_time_stop(n);
  ingenic_osd_channle_uninit(n);
  // It would leave with the group, never to come back.
  if (n == INGENIC_SNAP_GROUP) ingenic_snap_channel_detach();
  ingenic_video_channle_uninit(n);
  LOG_I("camera_venc_stop %d success", n);
  return 0;
}
