#pragma once
// The motion-detection kit: an analysis interface (imp_ivs.h) that compares
// each picture of its channel with the one before and reports the moving
// regions and the grid cells they touch.
//
// Host stand-in (what it reproduces and what it does not):
//  - Reproduces: real frame differences on the luma plane. A pixel changed
//    when it differs from the same pixel of the previous picture by more than
//    a threshold (sense 0: 60 luma steps, each step of sense 5 fewer); an
//    8 x 8 block moved when at least a quarter of its pixels changed; moving
//    regions are the bounding boxes of 8-connected groups of moved blocks,
//    largest first, at most IVS_MOVE_MAX_REGIONS. The synthetic sensor's
//    noise and texture stay below the threshold; its moving box, clock text
//    and scripted persons do not.
//  - A region counts when its area reaches min_w x min_h / 8 pixels of the
//    analysed picture (the kit's own measure of the smallest object is not
//    reproduced). Every cell of `rects` that a counted region's moved block
//    touches is reported once, as {row, column} taken from the cell's corner
//    and the cell size (x0 / cellW, y0 / cellH).
//  - Not reproduced: skipping pictures (skipFrameCnt of the camera settings
//    does not reach the kit), background learning, light-change filtering and
//    the meaning of the constant fields (fields 20 to 48 of the record); they
//    are kept only.
//  - The first picture after start has nothing to compare with: no motion.
#include <imp/imp_ivs.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define IVS_STATIC_ASSERT static_assert
#else
#define IVS_STATIC_ASSERT _Static_assert
#endif

#define IVS_MOVE_MAX_REGIONS 8
#define IVS_MOVE_MAX_CELLS 300

typedef struct {
  int32_t x0, y0, x1, y1;
} IVSMoveRect;

typedef struct {
  int32_t sense;  // 0 (least) .. 4 (most sensitive)
  int32_t min_h;  // smallest moving object
  int32_t min_w;
  IVSMoveRect *rects;  // the grid cells (the caller's, kept until destroyed)
  int32_t rect_cnt;
  int32_t skip_cnt;
  int32_t cell_w;  // size of one grid cell
  int32_t cell_h;
  uint8_t light;
  uint8_t reserved0[3];
  float level;
  int32_t timeon;
  int32_t timeoff;
  int32_t model;
  int32_t width;  // the analysed picture
  int32_t height;
  int32_t reserved1[3];
} IVSMoveParam;

typedef struct {
  int32_t row;
  int32_t column;
} IVSMoveCell;

typedef struct {
  int32_t ret;
  int32_t count;  // moving regions
  IVSMoveRect rect[IVS_MOVE_MAX_REGIONS];
  int32_t reserved[2];
  IVSMoveCell cells[IVS_MOVE_MAX_CELLS];  // touched grid cells
  int32_t cell_count;
} IVSMoveResult;

// The record as the camera's 32-bit kit has it.
#if UINTPTR_MAX == 0xffffffffu
IVS_STATIC_ASSERT(sizeof(IVSMoveParam) == 72, "move parameter record");
IVS_STATIC_ASSERT(offsetof(IVSMoveParam, rect_cnt) == 16, "move parameter record");
IVS_STATIC_ASSERT(offsetof(IVSMoveParam, width) == 52, "move parameter record");
#endif
IVS_STATIC_ASSERT(offsetof(IVSMoveResult, count) == 4, "move result");
IVS_STATIC_ASSERT(offsetof(IVSMoveResult, rect) == 8, "move result");
IVS_STATIC_ASSERT(offsetof(IVSMoveResult, cells) == 144, "move result");
IVS_STATIC_ASSERT(offsetof(IVSMoveResult, cell_count) == 2544, "move result");

// A new interface over a copy of *param (its rects stay the caller's); NULL
// when the record is unusable (no picture size, cells of size 0, rect_cnt
// above 0 without rects).
IMPIVSInterface *MoveInterfaceInit(void *param);
void DestroyMoveInterface(IMPIVSInterface *moveInterface);

#ifdef __cplusplus
}
#endif
