// Placeholder of the OSD layer: every operation succeeds and does nothing;
// text has no size yet.
#include "ingenic_osd.h"

int ingenic_osd_init(osd_info *, venc_info *) { return 0; }
int ingenic_osd_uninit() { return 1; }
int ingenic_osd_start() { return 0; }
int ingenic_osd_stop() { return 0; }
int ingenic_osd_channle_init(int) { return 1; }
int ingenic_osd_channle_uninit(int) { return 1; }
int ingenic_osd_time_start(int) { return 1; }
int ingenic_osd_time_stop(int) { return 1; }
int ingenic_osd_logo_set(int) { return 0; }
int ingenic_osd_customer_txt_set(int, const customer_txt *) { return 0; }
int ingenic_osd_txt_piexl_info_get(int, int, const char *, int *w, int *h) {
  if (w != nullptr) *w = 0;
  if (h != nullptr) *h = 0;
  return 0;
}
