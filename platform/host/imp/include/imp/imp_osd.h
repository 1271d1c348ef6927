#pragma once
// OSD: a memory pool, groups (bind-graph stages in front of the encoders) and
// regions (pictures, rectangles) registered in them.
//
// Host stand-in:
//  - Groups 0..3, regions (handles) 0..511. IMP_OSD_SetPoolSize records the
//    size; regions are not charged against it.
//  - A started group blends each registered region whose group attributes say
//    show into every picture that passes it: picture regions of format
//    PIX_FMT_RGB555LE (alpha bit 1: foreground alpha, 0: background alpha) or
//    PIX_FMT_BGRA (the pixel's own alpha scaled by the foreground alpha), and
//    rectangle regions as a frame of lineRectData.linewidth pixels in
//    lineRectData.color (0xAARRGGBB). Higher layers are drawn over lower
//    ones. IMP_OSD_CreateRgn, IMP_OSD_SetRgnAttr and IMP_OSD_UpdateRgnAttrData
//    copy the picture data (rectangle size x 2 or 4 bytes) into the pool, so
//    the caller may free its bitmap right after the call. A description of
//    type OSD_REG_INV (an empty one) is refused by IMP_OSD_CreateRgn and
//    IMP_OSD_SetRgnAttr; IMP_OSD_CreateRgn(NULL) makes a region without
//    attributes, to be set later. Other region types
//    are stored only; offPos and the scale factors are stored only.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int IMPRgnHandle;

typedef enum {
  OSD_REG_INV = 0,
  OSD_REG_LINE = 1,
  OSD_REG_RECT = 2,
  OSD_REG_BITMAP = 3,
  OSD_REG_COVER = 4,
  OSD_REG_PIC = 5,
} IMPOsdRgnType;

typedef struct {
  uint32_t color;
  uint32_t linewidth;
} IMPOSDLineRectData;

typedef struct {
  uint32_t color;
} IMPOSDCoverData;

typedef struct {
  void *pData;
} IMPOSDPicData;

typedef union {
  void *bitmapData;
  IMPOSDLineRectData lineRectData;
  IMPOSDCoverData coverData;
  IMPOSDPicData picData;
} IMPOSDRgnAttrData;

typedef struct {
  IMPOsdRgnType type;
  IMPRect rect;
  IMPPixelFormat fmt;
  IMPOSDRgnAttrData data;
} IMPOSDRgnAttr;

typedef struct {
  int show;
  IMPPoint offPos;
  float scalex;
  float scaley;
  int gAlphaEn;
  int fgAlhpa;
  int bgAlhpa;
  int layer;
} IMPOSDGrpRgnAttr;

int IMP_OSD_SetPoolSize(int size);
int IMP_OSD_CreateGroup(int grpNum);
int IMP_OSD_DestroyGroup(int grpNum);
int IMP_OSD_Start(int grpNum);
int IMP_OSD_Stop(int grpNum);

// A new region handle, or -1.
IMPRgnHandle IMP_OSD_CreateRgn(IMPOSDRgnAttr *prAttr);
void IMP_OSD_DestroyRgn(IMPRgnHandle handle);
int IMP_OSD_RegisterRgn(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr);
int IMP_OSD_UnRegisterRgn(IMPRgnHandle handle, int grpNum);
int IMP_OSD_SetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr);
int IMP_OSD_GetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr);
int IMP_OSD_UpdateRgnAttrData(IMPRgnHandle handle, IMPOSDRgnAttrData *prAttrData);
int IMP_OSD_SetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr);
int IMP_OSD_GetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr);
int IMP_OSD_ShowRgn(IMPRgnHandle handle, int grpNum, int showFlag);

#ifdef __cplusplus
}
#endif
