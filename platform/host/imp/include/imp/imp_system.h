#pragma once
// System: start and end of the media system, its microsecond clock, and the
// bind graph that routes pictures from frame sources through the analysis and
// OSD stages into encoder groups.
//
// Host stand-in:
//  - IMP_System_Init must come after the sensor was added and enabled (as on
//    the camera); frame-source, encoder and OSD channels can only be made after
//    it. IMP_System_Exit tears down every channel, group and binding still in
//    place and stops all worker threads.
//  - The bind graph is a real routing table: a picture of frame-source channel
//    n leaves cell {DEV_ID_FS, n, 0} and follows every binding from there; an
//    OSD group blends its shown regions into the picture when it is started;
//    an analysis group passes the picture on unchanged; an encoder group hands
//    it to each of its registered channels that receives pictures. A cell can
//    have only one source; binding a cell that already has one, binding a
//    device that is not a source (encoder) or is unknown, or unbinding a pair
//    that is not bound fails with -1. OSD and analysis groups pass pictures on
//    even when no group of that number was created.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

// 0, or -1 when the sensor is not enabled or the system already runs.
int IMP_System_Init(void);
// 0, or -1 when the system does not run.
int IMP_System_Exit(void);

// Microseconds since IMP_System_Init (monotonic).
uint64_t IMP_System_GetTimeStamp(void);
// Moves the clock so that it reads `basets` now. 0.
int IMP_System_RebaseTimeStamp(uint64_t basets);

// Routes the output of `srcCell` into `dstCell`. 0 / -1 (see above).
int IMP_System_Bind(IMPCell *srcCell, IMPCell *dstCell);
// Removes the binding. 0 / -1 when the pair is not bound.
int IMP_System_UnBind(IMPCell *srcCell, IMPCell *dstCell);

#ifdef __cplusplus
}
#endif
