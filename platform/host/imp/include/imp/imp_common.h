#pragma once
// Types shared by every part of the media API: devices and cells of the bind
// graph, pixel formats, points and rectangles, raw frames.
//
// Host stand-in: the records keep the field names and meanings the camera code
// relies on; address fields that hold a CPU address on the camera are
// pointer-sized here (uintptr_t) so that a 64-bit host can use them.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Devices of the bind graph.
typedef enum {
  DEV_ID_FS = 0,   // frame source (one group per frame-source channel)
  DEV_ID_ENC = 1,  // encoder group
  DEV_ID_DEC = 2,  // decoder (not modelled)
  DEV_ID_IVS = 3,  // video analysis group
  DEV_ID_OSD = 4,  // OSD group
  DEV_ID_LIMIT = 31,  // keeps any small device number a valid value (refused by the calls)
} IMPDeviceID;

// One node of the bind graph: a device, one of its groups, one of its outputs.
typedef struct {
  IMPDeviceID deviceID;
  int groupID;
  int outputID;
} IMPCell;

// Pixel formats. Only these are understood by the stand-in: NV12 for pictures,
// BGRA and 16-bit 1555 for OSD bitmaps.
typedef enum {
  PIX_FMT_NV12 = 10,
  PIX_FMT_BGRA = 17,
  PIX_FMT_RGB555LE = 21,  // 16 bits a pixel: 1 alpha bit, 5 bits each of R, G, B
} IMPPixelFormat;

typedef struct {
  int x;
  int y;
} IMPPoint;

// A rectangle by its two corners, both inside it.
typedef struct {
  IMPPoint p0;
  IMPPoint p1;
} IMPRect;

// One raw picture of a frame-source channel (NV12: width x height luma bytes,
// then width x height / 2 interleaved chroma bytes).
typedef struct {
  int index;          // buffer index within the channel's pool
  int pool_idx;       // pool of the channel
  uint32_t width;
  uint32_t height;
  uint32_t pixfmt;    // IMPPixelFormat
  uint32_t size;      // bytes of the picture
  uint32_t phyAddr;   // no physical memory on the host: 0
  uintptr_t virAddr;  // address of the picture's first byte
  int64_t timeStamp;  // capture time, microseconds of IMP_System_GetTimeStamp
} IMPFrameInfo;

#ifdef __cplusplus
}
#endif
