#pragma once
// The on-screen display: time text, logo, custom text lines and rectangles on
// both stream channels.
#include "camera_param.h"

// The records stay the caller's. 0.
int ingenic_osd_init(osd_info *osd, venc_info *venc);
int ingenic_osd_uninit();
int ingenic_osd_start();
int ingenic_osd_stop();

// One stream channel's regions: 1 / 0.
int ingenic_osd_channle_init(int chn);
int ingenic_osd_channle_uninit(int chn);
// The channel's time task: 1 / 0.
int ingenic_osd_time_start(int chn);
int ingenic_osd_time_stop(int chn);
// Shows or hides the channel's logo as osd_info says. 0.
int ingenic_osd_logo_set(int chn);
// Draws the channel's six custom text lines. 0.
int ingenic_osd_customer_txt_set(int chn, const customer_txt lines[6]);
// Rendered size of text at the font size: 0, or -1.
int ingenic_osd_txt_piexl_info_get(int chn, int font, const char *text, int *w, int *h);
