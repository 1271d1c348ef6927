// The internal parameter switch, reading side.
#include "camera_handle.h"
#include "utils_log.h"

namespace {

// Stored rate-control mode back to the bus number; -1 for none.
int bus_rcmode(int stored) {
  // Inverse of stored_rcmode on the setting side: stored 4 is bus 3 and stored 8 is bus 5, so a
  // new mode has to be added to both.
  switch (stored) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 5;
    default: return -1;
  }
}

int get_venc(camera_venc_param *v) {
  if (!camera_handle_valid_chn(v->chn)) return -1;
  const camera_param *p = camera_handle_param();
  const int n = v->chn;
  const venc_chn_info &info = p->venc_info.infos[n];
  // Translated before the record is written, so a stored mode without a bus number leaves the
  // record as the caller passed it.
  const int rcmode = bus_rcmode(info.cvbr);
  if (rcmode < 0) {
    LOG_E("unkonw rcmode:%d", info.cvbr);
    return -1;
  }
  v->rcmode = rcmode;
  v->type = info.type;
  v->framerate = info.framerate;
  v->bitrate = info.bitrate;
  v->gop = info.gop;
  v->width = info.width;
  v->height = info.height;
  v->minqp = info.minqp;
  v->maxqp = info.maxqp;
  const osd_info &osd = p->osd_info;
  v->time_x = osd.time[n].point_x;
  v->time_y = osd.time[n].point_y;
  v->logo_x = osd.logo[n].point_x;
  v->logo_y = osd.logo[n].point_y;
  for (int k = 0; k < CAMERA_CUSTOMER_LINES; k++) {
    const customer_txt &line = osd.customer[n].customer_txt[k];
    v->text[k] = {line.point.x, line.point.y, line.font};
  }
  return 0;
}

}  // namespace

// The record is input and output: the caller sets chn, and the rest is filled from the stored
// settings. A longer record is accepted, a shorter one refused.
int camera_handle_param_get(int id, void *record, size_t size) {
  if (record == nullptr) return -1;
  switch (id) {
    case CAMERA_PARAM_VENC_GET:
      if (size < sizeof(camera_venc_param)) return -1;
      return get_venc(static_cast<camera_venc_param *>(record));
    default:
      return -1;
  }
}
