#pragma once
// Frame source: the channels that take the ISP's pictures, crop and scale them
// to their size and pass them at their frame rate into the bind graph.
//
// Host stand-in:
//  - Channels 0..2. A channel needs IMP_System_Init; its attributes can be set
//    while it is disabled. The picture size must be even, at most the sensor's
//    size, and equal to the scaler's output when the scaler is enabled, else
//    to the crop (or the full sensor) size; other attributes fail with -1.
//  - An enabled channel keeps m of every n sensor pictures, evenly spread, for
//    its frame rate (outFrmRateNum / outFrmRateDen), starting with the first
//    picture after IMP_FrameSource_EnableChn; at or above the sensor's rate it
//    keeps every one (a channel cannot be faster than the sensor).
//  - Only NV12 is produced. nrVBs, fcrop and the channel type are stored only.
//  - IMP_FrameSource_GetFrame waits at most one second for the next picture
//    (when the frame depth is above 0) and fails after that; the picture stays
//    the caller's until IMP_FrameSource_ReleaseFrame. IMP_FrameSource_SnapFrame
//    copies the next picture (scaled when the size differs) into the caller's
//    buffer, waiting at most one second.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int enable;
  int left;
  int top;
  int width;
  int height;
} IMPFSChnCrop;

typedef struct {
  int enable;
  int outwidth;
  int outheight;
} IMPFSChnScaler;

typedef enum {
  FS_PHY_CHANNEL = 0,
  FS_EXT_CHANNEL = 1,
} IMPFSChnType;

typedef struct {
  int picWidth;
  int picHeight;
  IMPPixelFormat pixFmt;
  IMPFSChnCrop crop;
  IMPFSChnScaler scaler;
  int outFrmRateNum;
  int outFrmRateDen;
  int nrVBs;
  IMPFSChnType type;
  IMPFSChnCrop fcrop;
} IMPFSChnAttr;

int IMP_FrameSource_CreateChn(int chnNum, IMPFSChnAttr *chn_attr);
int IMP_FrameSource_DestroyChn(int chnNum);
int IMP_FrameSource_SetChnAttr(int chnNum, const IMPFSChnAttr *chnAttr);
int IMP_FrameSource_GetChnAttr(int chnNum, IMPFSChnAttr *chnAttr);
int IMP_FrameSource_EnableChn(int chnNum);
int IMP_FrameSource_DisableChn(int chnNum);
// Pictures kept for IMP_FrameSource_GetFrame (0: none, GetFrame fails).
int IMP_FrameSource_SetFrameDepth(int chnNum, int depth);
int IMP_FrameSource_GetFrameDepth(int chnNum, int *depth);
int IMP_FrameSource_GetFrame(int chnNum, IMPFrameInfo **frame);
int IMP_FrameSource_ReleaseFrame(int chnNum, IMPFrameInfo *frame);
// `frameData` must hold width x height x 3 / 2 bytes; only PIX_FMT_NV12.
int IMP_FrameSource_SnapFrame(int chnNum, IMPPixelFormat fmt, int width, int height, void *frameData,
                              IMPFrameInfo *frame);

#ifdef __cplusplus
}
#endif
