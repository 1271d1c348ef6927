#pragma once
// Video analysis (IVS): groups bound into the picture flow, channels that run
// an analysis interface on every picture their group passes, and the results
// they give.
//
// Host stand-in:
//  - Groups 0..3, channels 0..3. A group passes each picture that reaches it
//    (unchanged) to what it is bound to, and hands it to its registered
//    channels that receive pictures.
//  - A channel keeps the latest picture only (a slow reader skips pictures, as
//    the camera's analysis does); the interface runs on the reader's thread in
//    IMP_IVS_GetResult: preProcessSync, processAsync, getResult, in that order.
//  - IMP_IVS_PollingResult waits for a picture (timeout in milliseconds, -1:
//    without a time-out). It fails when the channel stops receiving, is
//    unregistered or destroyed, or the media system is torn down while it
//    waits, so a waiter never hangs on a pipeline that is gone.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

// An analysis interface: its parameter record and its operations, each taking
// the interface first and returning a negative value on failure.
typedef struct IMPIVSInterface IMPIVSInterface;
struct IMPIVSInterface {
  void *param;
  int paramSize;
  IMPPixelFormat pixfmt;
  int (*init)(IMPIVSInterface *inteface);
  void (*exit)(IMPIVSInterface *inteface);
  int (*preProcessSync)(IMPIVSInterface *inteface, IMPFrameInfo *frame);
  int (*processAsync)(IMPIVSInterface *inteface, IMPFrameInfo *frame);
  int (*getResult)(IMPIVSInterface *inteface, void **result);
  int (*releaseResult)(IMPIVSInterface *inteface, void *result);
  int (*getParam)(IMPIVSInterface *inteface, void *param);
  int (*setParam)(IMPIVSInterface *inteface, void *param);
  int (*flushFrame)(IMPIVSInterface *inteface);
};

int IMP_IVS_CreateGroup(int GrpNum);
int IMP_IVS_DestroyGroup(int GrpNum);
// The channel runs `handler` (the caller's, kept until IMP_IVS_DestroyChn);
// handler->init is called here and handler->exit at destruction.
int IMP_IVS_CreateChn(int ChnNum, IMPIVSInterface *handler);
int IMP_IVS_DestroyChn(int ChnNum);
int IMP_IVS_RegisterChn(int GrpNum, int ChnNum);
int IMP_IVS_UnRegisterChn(int ChnNum);
int IMP_IVS_StartRecvPic(int ChnNum);
int IMP_IVS_StopRecvPic(int ChnNum);
// 0 when a picture waits for analysis, -1 on time-out or failure.
int IMP_IVS_PollingResult(int ChnNum, int timeoutMs);
// Analyses the waiting picture; *result is the interface's, valid until
// IMP_IVS_ReleaseResult.
int IMP_IVS_GetResult(int ChnNum, void **result);
int IMP_IVS_ReleaseResult(int ChnNum, void *result);

#ifdef __cplusplus
}
#endif
