#pragma once
// The person-detection kit: an analysis interface (imp_ivs.h) that finds the
// persons in a picture and gives their boxes with a confidence.
//
// Host stand-in (what it reproduces and what it does not):
//  - Reproduces: detection from the picture itself. The synthetic sensor draws
//    the scripted persons of its scene file (test_picture.h) in a clothing
//    colour that nothing else in its picture has; the kit marks the chroma
//    samples of that colour, groups 8-connected marked samples and reports
//    each group of at least IVS_PERSON_MIN_SAMPLES samples as a person: its
//    bounding box in picture pixels and, as confidence, the share of the box
//    the group fills. Persons that touch are one box.
//  - At most IVS_PERSON_MAX boxes, largest first.
//  - Not reproduced: a detection network; grey (night) pictures carry no
//    colour, so no person is found in them. sense, detdist, the perimeters,
//    skip_num and ptime are kept (getParam gives them back) but change
//    nothing; processAsync does the whole work and getResult only hands the
//    result out.
#include <imp/imp_ivs.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define IVS_PERSON_STATIC_ASSERT static_assert
#else
#define IVS_PERSON_STATIC_ASSERT _Static_assert
#endif

#define IVS_PERSON_MAX 20
#define IVS_PERSON_PERMS 4
#define IVS_PERSON_MIN_SAMPLES 8

typedef struct {
  IMPPoint *p;  // the points (the caller's, kept until the interface's exit)
  int32_t pcnt;
  int32_t reserved[2];
} IVSPersonPerm;

typedef struct {
  uint8_t ptime;
  uint8_t reserved0[3];
  int32_t skip_num;
  int32_t reserved1;
  int32_t width;  // the analysed picture
  int32_t height;
  int32_t reserved2[3];
  int32_t sense;
  int32_t detdist;
  uint8_t enable_move;
  uint8_t enable_perm;
  uint8_t reserved3[2];
  int32_t reserved4;
  IVSPersonPerm perms[IVS_PERSON_PERMS];
  int32_t permcnt;
  int32_t reserved5;
} IVSPersonParam;

typedef struct {
  int32_t x0, y0, x1, y1;  // the box, both corners inside it
  float confidence;        // 0 .. 1
  int32_t reserved[4];
} IVSPersonBox;

typedef struct {
  int32_t count;
  int32_t reserved[5];
  IVSPersonBox box[IVS_PERSON_MAX];
} IVSPersonResult;

// The records as the camera's 32-bit kit has them.
#if UINTPTR_MAX == 0xffffffffu
IVS_PERSON_STATIC_ASSERT(sizeof(IVSPersonParam) == 120, "person parameter block");
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonParam, perms) == 48, "person parameter block");
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonParam, permcnt) == 112, "person parameter block");
#endif
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonParam, width) == 12, "person parameter block");
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonParam, sense) == 32, "person parameter block");
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonParam, enable_move) == 40, "person parameter block");
IVS_PERSON_STATIC_ASSERT(sizeof(IVSPersonBox) == 36, "person box");
IVS_PERSON_STATIC_ASSERT(offsetof(IVSPersonResult, box) == 24, "person result");

// A new interface over a copy of *param; NULL when it has no picture size.
IMPIVSInterface *PersonDetInterfaceInit(void *param);
void PersonDetInterfaceExit(IMPIVSInterface *inteface);

#ifdef __cplusplus
}
#endif
