// Placeholder bodies: every call fails until the stand-in behind it exists.
#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_isp.h>
#include <imp/imp_log.h>
#include <imp/imp_osd.h>
#include <imp/imp_system.h>

extern "C" {
// The encoder calls return -1 without looking at their arguments, so a valid channel or group
// number gets the same result as an invalid one, and nothing is remembered between calls.
int IMP_Encoder_CreateGroup(int encGroup) { return -1; }
int IMP_Encoder_DestroyGroup(int encGroup) { return -1; }
// chnAttr is not filled, so after this -1 it still holds whatever the caller had in it, not
// defaults.
int IMP_Encoder_SetDefaultParam(IMPEncoderChnAttr *chnAttr, IMPEncoderProfile profile, IMPEncoderRcMode rcMode, uint16_t uWidth, uint16_t uHeight, uint32_t frmRateNum, uint32_t frmRateDen, uint32_t uGopLength, int uMaxSameSenceCnt, int iInitialQP, uint32_t uTargetBitRate) { return -1; }
int IMP_Encoder_CreateChn(int encChn, const IMPEncoderChnAttr *attr) { return -1; }
int IMP_Encoder_DestroyChn(int encChn) { return -1; }
// As in the other getters here, the output is not written, so the result must be tested before
// attr is read.
int IMP_Encoder_GetChnAttr(int encChn, IMPEncoderChnAttr *attr) { return -1; }
int IMP_Encoder_RegisterChn(int encGroup, int encChn) { return -1; }
int IMP_Encoder_UnRegisterChn(int encChn) { return -1; }
int IMP_Encoder_Query(int encChn, IMPEncoderChnStat *encChnStat) { return -1; }
int IMP_Encoder_StartRecvPic(int encChn) { return -1; }
int IMP_Encoder_StopRecvPic(int encChn) { return -1; }
int IMP_Encoder_SetMaxStreamCnt(int encChn, int nrMaxStream) { return -1; }
int IMP_Encoder_GetMaxStreamCnt(int encChn, int *nrMaxStream) { return -1; }
// Returns at once instead of waiting for timeoutMsec, so a caller that retries on failure needs a
// pause of its own or it will spin.
int IMP_Encoder_PollingStream(int encChn, uint32_t timeoutMsec) { return -1; }
// blockFlag makes no difference: even a blocking call comes back immediately, with stream
// untouched and nothing to hand to IMP_Encoder_ReleaseStream.
int IMP_Encoder_GetStream(int encChn, IMPEncoderStream *stream, bool blockFlag) { return -1; }
int IMP_Encoder_ReleaseStream(int encChn, IMPEncoderStream *stream) { return -1; }
int IMP_Encoder_RequestIDR(int encChn) { return -1; }
int IMP_Encoder_GetChnGopAttr(int encChn, IMPEncoderGopAttr *gopAttr) { return -1; }
int IMP_Encoder_SetChnGopAttr(int encChn, const IMPEncoderGopAttr *gopAttr) { return -1; }
int IMP_Encoder_SetChnBitRate(int encChn, int iTargetBitRate, int iMaxBitRate) { return -1; }
int IMP_Encoder_GetChnFrmRate(int encChn, IMPEncoderFrmRate *pstFps) { return -1; }
int IMP_Encoder_SetChnFrmRate(int encChn, const IMPEncoderFrmRate *pstFps) { return -1; }
// The channel is not recorded, so enabling it or asking for its attributes afterwards fails in the
// same way.
int IMP_FrameSource_CreateChn(int chnNum, IMPFSChnAttr *chn_attr) { return -1; }
int IMP_FrameSource_DestroyChn(int chnNum) { return -1; }
int IMP_FrameSource_SetChnAttr(int chnNum, const IMPFSChnAttr *chnAttr) { return -1; }
int IMP_FrameSource_GetChnAttr(int chnNum, IMPFSChnAttr *chnAttr) { return -1; }
int IMP_FrameSource_EnableChn(int chnNum) { return -1; }
int IMP_FrameSource_DisableChn(int chnNum) { return -1; }
int IMP_FrameSource_SetFrameDepth(int chnNum, int depth) { return -1; }
int IMP_FrameSource_GetFrameDepth(int chnNum, int *depth) { return -1; }
// The frame pointer is not set, not even to null, so a caller must not use it after the -1.
int IMP_FrameSource_GetFrame(int chnNum, IMPFrameInfo **frame) { return -1; }
int IMP_FrameSource_ReleaseFrame(int chnNum, IMPFrameInfo *frame) { return -1; }
// Neither frameData nor frame is written; a buffer the caller did not clear keeps its earlier
// contents.
int IMP_FrameSource_SnapFrame(int chnNum, IMPPixelFormat fmt, int width, int height, void *frameData, IMPFrameInfo *frame) { return -1; }
// A start-up sequence that checks each result stops here, before it adds or enables a sensor.
int IMP_ISP_Open(void) { return -1; }
int IMP_ISP_Close(void) { return -1; }
int IMP_ISP_AddSensor(IMPSensorInfo *pinfo) { return -1; }
int IMP_ISP_DelSensor(IMPSensorInfo *pinfo) { return -1; }
int IMP_ISP_EnableSensor(void) { return -1; }
int IMP_ISP_DisableSensor(void) { return -1; }
int IMP_ISP_EnableTuning(void) { return -1; }
int IMP_ISP_DisableTuning(void) { return -1; }
int IMP_ISP_Tuning_SetSensorFPS(uint32_t fps_num, uint32_t fps_den) { return -1; }
// Both parts of the rate stay unwritten, so a caller that ignores the result would divide by its
// own old fps_den.
int IMP_ISP_Tuning_GetSensorFPS(uint32_t *fps_num, uint32_t *fps_den) { return -1; }
int IMP_ISP_Tuning_SetBrightness(unsigned char bright) { return -1; }
// Failure shows only in the return value; the byte behind pbright keeps its previous value, which
// can look like a real setting.
int IMP_ISP_Tuning_GetBrightness(unsigned char *pbright) { return -1; }
int IMP_ISP_Tuning_SetContrast(unsigned char contrast) { return -1; }
int IMP_ISP_Tuning_GetContrast(unsigned char *pcontrast) { return -1; }
int IMP_ISP_Tuning_SetSaturation(unsigned char sat) { return -1; }
int IMP_ISP_Tuning_GetSaturation(unsigned char *psat) { return -1; }
int IMP_ISP_Tuning_SetSharpness(unsigned char sharpness) { return -1; }
int IMP_ISP_Tuning_GetSharpness(unsigned char *psharpness) { return -1; }
int IMP_ISP_Tuning_SetISPRunningMode(IMPISPRunningMode mode) { return -1; }
int IMP_ISP_Tuning_GetISPRunningMode(IMPISPRunningMode *pmode) { return -1; }
int IMP_ISP_Tuning_SetAntiFlickerAttr(IMPISPAntiflickerAttr attr) { return -1; }
int IMP_ISP_Tuning_GetAntiFlickerAttr(IMPISPAntiflickerAttr *pattr) { return -1; }
int IMP_ISP_Tuning_SetISPHflip(IMPISPTuningOpsMode mode) { return -1; }
int IMP_ISP_Tuning_GetISPHflip(IMPISPTuningOpsMode *pmode) { return -1; }
int IMP_ISP_Tuning_SetISPVflip(IMPISPTuningOpsMode mode) { return -1; }
int IMP_ISP_Tuning_GetISPVflip(IMPISPTuningOpsMode *pmode) { return -1; }
int IMP_ISP_Tuning_SetHiLightDepress(uint32_t strength) { return -1; }
int IMP_ISP_Tuning_GetHiLightDepress(uint32_t *strength) { return -1; }
int IMP_ISP_Tuning_GetEVAttr(IMPISPEVAttr *attr) { return -1; }
int IMP_ISP_Tuning_GetWB_Statis(IMPISPWB *wb) { return -1; }
// Has no result, so the caller cannot notice that the option was dropped.
void IMP_Log_Set_Option(int option) {  }
// The option is itself the return value here, so -1 arrives where a caller expects option bits,
// whatever was set before.
int IMP_Log_Get_Option(void) { return -1; }
// osd.cpp defines these OSD functions under the same C names, so a program can link only one of
// the two sets. A call that gets a working body elsewhere must lose its placeholder here.
int IMP_OSD_SetPoolSize(int size) { return -1; }
int IMP_OSD_CreateGroup(int grpNum) { return -1; }
int IMP_OSD_DestroyGroup(int grpNum) { return -1; }
int IMP_OSD_Start(int grpNum) { return -1; }
int IMP_OSD_Stop(int grpNum) { return -1; }
// A negative handle fits the convention in osd.cpp, where valid handles count from 0 and -1 means
// that no region was made.
IMPRgnHandle IMP_OSD_CreateRgn(IMPOSDRgnAttr *prAttr) { return -1; }
// Nothing to undo, since no region can have been created by the call above.
void IMP_OSD_DestroyRgn(IMPRgnHandle handle) {  }
int IMP_OSD_RegisterRgn(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) { return -1; }
int IMP_OSD_UnRegisterRgn(IMPRgnHandle handle, int grpNum) { return -1; }
int IMP_OSD_SetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr) { return -1; }
int IMP_OSD_GetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr) { return -1; }
int IMP_OSD_UpdateRgnAttrData(IMPRgnHandle handle, IMPOSDRgnAttrData *prAttrData) { return -1; }
int IMP_OSD_SetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) { return -1; }
int IMP_OSD_GetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) { return -1; }
int IMP_OSD_ShowRgn(IMPRgnHandle handle, int grpNum, int showFlag) { return -1; }
// No running state is kept, so calling it again gives the same failure.
int IMP_System_Init(void) { return -1; }
int IMP_System_Exit(void) { return -1; }
// The result is unsigned, so -1 would become the largest 64-bit number; 0 is returned instead.
// Time stands still as a result: the difference between two calls is 0, and a loop waiting for it
// to grow would not end.
uint64_t IMP_System_GetTimeStamp(void) { return 0; }
// The base is not stored, so IMP_System_GetTimeStamp goes on returning 0.
int IMP_System_RebaseTimeStamp(uint64_t basets) { return -1; }
// No link between the cells is recorded, and neither cell is read or changed.
int IMP_System_Bind(IMPCell *srcCell, IMPCell *dstCell) { return -1; }
int IMP_System_UnBind(IMPCell *srcCell, IMPCell *dstCell) { return -1; }
}
