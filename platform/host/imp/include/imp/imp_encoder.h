#pragma once
// Encoder: groups (bind-graph destinations) and the H.264, H.265 and JPEG
// channels registered in them, their attributes, rate control and streams.
//
// Host stand-in:
//  - Channels 0..8, groups 0..5. H.264 channels are libx264, H.265 channels
//    libx265 (fastest preset, zero-latency tuning, no B pictures, one thread,
//    parameter sets in front of every IDR picture, no scene-cut key frames, so
//    an IDR comes exactly every uGopLength pictures or on request); JPEG
//    channels are libjpeg-turbo (quality 100 - iInitialQP, clamped to 1..100).
//  - Rate control: FIXQP = constant QP iInitialQP; CBR = average bit rate
//    uTargetBitRate with a one-second buffer capped at the same rate; VBR and
//    capped VBR = average uTargetBitRate capped at uMaxBitRate; capped quality
//    = constant quality capped at uMaxBitRate. iMinQP / iMaxQP bound the QP.
//    uMaxPictureSize, eRcOptions, iIPDelta, iPBDelta and uMaxPSNR are stored
//    only. A change of bit rate, GOP length or frame rate restarts the codec
//    at the next picture, which is then an IDR picture.
//  - The channel's frame rate thins its input: when outFrmRate is below the
//    rate of the frame-source channel feeding it, the channel keeps m of every
//    n of its pictures, evenly spread (10 of 15, 9 of 18, ...), counted from
//    the first picture after IMP_Encoder_StartRecvPic or a frame-rate change,
//    so the number kept is exact whenever the channel starts; at or above the
//    source's rate it keeps them all.
//  - Each pack is one NAL unit with its start code (H.264 / H.265) or the
//    whole picture (JPEG); nalType is that unit's type. The packs of a picture
//    lie one after another in the channel's circular stream buffer: virAddr is
//    the buffer's start, streamSize its size, and a pack whose offset + length
//    is above streamSize continues at the buffer's start. (JPEG channels place
//    each picture at the buffer's start and report streamSize = the picture's
//    size.) A picture is held until released, in order; pictures are taken
//    while fewer than the maximum stream count (IMP_Encoder_SetMaxStreamCnt,
//    default 3) are waiting or held and the buffer has room, else the input
//    picture waits (in a queue of two; beyond it the oldest is lost) until a
//    picture is released (a JPEG channel drops its oldest waiting picture
//    instead, so a snapshot gets a fresh one). An encoded picture that does
//    not fit the buffer is lost and makes the next one an IDR picture, so the
//    stream stays decodable.
//  - IMP_Encoder_PollingStream waits up to its time-out for a picture and
//    returns -1 when none came. IMP_Encoder_GetStream never waits: it fails
//    with -1 when no picture is ready, whatever `block` says.
//  - seq counts the channel's encoded pictures from 0.
//  - IMP_Encoder_DestroyGroup unregisters the channels still registered in
//    the group; they keep existing and must be registered again.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  IMP_ENC_TYPE_AVC = 0,
  IMP_ENC_TYPE_HEVC = 1,
  IMP_ENC_TYPE_JPEG = 4,
} IMPEncoderEncType;

// Profile = encoding type << 24 | profile number.
typedef enum {
  IMP_ENC_PROFILE_AVC_BASELINE = 66,
  IMP_ENC_PROFILE_HEVC_MAIN = 0x1000001,
  IMP_ENC_PROFILE_JPEG = 0x4000000,
} IMPEncoderProfile;

typedef enum {
  IMP_ENC_RC_MODE_FIXQP = 0,
  IMP_ENC_RC_MODE_CBR = 1,
  IMP_ENC_RC_MODE_VBR = 2,
  IMP_ENC_RC_MODE_CAPPED_VBR = 4,
  IMP_ENC_RC_MODE_CAPPED_QUALITY = 8,
  IMP_ENC_RC_MODE_INVALID = 255,
} IMPEncoderRcMode;

typedef struct {
  IMPEncoderProfile eProfile;
  uint8_t uLevel;
  uint8_t uTier;
  uint16_t uWidth;
  uint16_t uHeight;
  uint32_t ePicFormat;
  uint32_t eEncOptions;
  uint32_t eEncTools;
} IMPEncoderEncAttr;

typedef struct {
  int16_t iInitialQP;
} IMPEncoderAttrFixQP;

typedef struct {
  uint32_t uTargetBitRate;  // kbit/s
  int16_t iInitialQP;
  int16_t iMinQP;
  int16_t iMaxQP;
  int16_t iIPDelta;
  int16_t iPBDelta;
  uint32_t eRcOptions;
  uint32_t uMaxPictureSize;
} IMPEncoderAttrCbr;

typedef struct {
  uint32_t uTargetBitRate;  // kbit/s
  uint32_t uMaxBitRate;     // kbit/s
  int16_t iInitialQP;
  int16_t iMinQP;
  int16_t iMaxQP;
  int16_t iIPDelta;
  int16_t iPBDelta;
  uint32_t eRcOptions;
  uint32_t uMaxPictureSize;
} IMPEncoderAttrVbr;

typedef struct {
  uint32_t uTargetBitRate;  // kbit/s
  uint32_t uMaxBitRate;     // kbit/s
  int16_t iInitialQP;
  int16_t iMinQP;
  int16_t iMaxQP;
  int16_t iIPDelta;
  int16_t iPBDelta;
  uint32_t eRcOptions;
  uint32_t uMaxPictureSize;
  uint16_t uMaxPSNR;
} IMPEncoderAttrCappedVbr;

typedef IMPEncoderAttrCappedVbr IMPEncoderAttrCappedQuality;

typedef struct {
  IMPEncoderRcMode rcMode;
  union {
    IMPEncoderAttrFixQP attrFixQp;
    IMPEncoderAttrCbr attrCbr;
    IMPEncoderAttrVbr attrVbr;
    IMPEncoderAttrCappedVbr attrCappedVbr;
    IMPEncoderAttrCappedQuality attrCappedQuality;
  };
} IMPEncoderAttrRcMode;

typedef struct {
  uint32_t frmRateNum;
  uint32_t frmRateDen;
} IMPEncoderFrmRate;

typedef struct {
  IMPEncoderAttrRcMode attrRcMode;
  IMPEncoderFrmRate outFrmRate;
} IMPEncoderRcAttr;

typedef struct {
  uint32_t uGopCtrlMode;      // stored only
  uint16_t uGopLength;        // pictures from one IDR to the next
  uint8_t uNotifyUserLTInter;  // stored only
  uint32_t uMaxSameSenceCnt;  // stored only
  bool bEnableLT;             // stored only
  uint32_t uFreqLT;           // stored only
  bool bLTRC;                 // stored only
} IMPEncoderGopAttr;

typedef struct {
  IMPEncoderEncAttr encAttr;
  IMPEncoderRcAttr rcAttr;
  IMPEncoderGopAttr gopAttr;
} IMPEncoderChnAttr;

typedef struct {
  bool registered;
  uint32_t leftPics;          // input pictures not yet encoded
  uint32_t leftStreamBytes;   // bytes of pictures not yet released
  uint32_t leftStreamFrames;  // pictures not yet released
  uint32_t curPacks;          // packs of the next picture to take
  uint32_t work_done;         // 1 when the channel is idle
} IMPEncoderChnStat;

typedef enum {
  IMP_H264_NAL_UNKNOWN = 0,
  IMP_H264_NAL_SLICE = 1,
  IMP_H264_NAL_SLICE_IDR = 5,
  IMP_H264_NAL_SEI = 6,
  IMP_H264_NAL_SPS = 7,
  IMP_H264_NAL_PPS = 8,
  // Both NAL type enums span 0..63, so either member of IMPEncoderNalType can
  // be read whatever the stream's codec.
  IMP_H264_NAL_TYPE_LIMIT = 63,
} IMPEncoderH264NaluType;

typedef enum {
  IMP_H265_NAL_SLICE_TRAIL_N = 0,
  IMP_H265_NAL_SLICE_TRAIL_R = 1,
  IMP_H265_NAL_SLICE_IDR_W_RADL = 19,
  IMP_H265_NAL_SLICE_IDR_N_LP = 20,
  IMP_H265_NAL_VPS = 32,
  IMP_H265_NAL_SPS = 33,
  IMP_H265_NAL_PPS = 34,
  IMP_H265_NAL_PREFIX_SEI = 39,
  IMP_H265_NAL_SUFFIX_SEI = 40,
  IMP_H265_NAL_TYPE_LIMIT = 63,
} IMPEncoderH265NaluType;

typedef union {
  IMPEncoderH264NaluType h264NalType;
  IMPEncoderH265NaluType h265NalType;
} IMPEncoderNalType;

typedef enum {
  IMP_ENC_SLICE_P = 0,
  IMP_ENC_SLICE_B = 1,
  IMP_ENC_SLICE_I = 2,
} IMPEncoderSliceType;

typedef struct {
  uint32_t offset;    // from the stream buffer's start
  uint32_t length;
  int64_t timestamp;  // capture time of the picture, microseconds
  bool frameEnd;      // last pack of the picture
  IMPEncoderNalType nalType;
  IMPEncoderSliceType sliceType;
} IMPEncoderPack;

typedef struct {
  uint32_t phyAddr;       // no physical memory on the host: 0
  uintptr_t virAddr;      // start of the channel's stream buffer
  uint32_t streamSize;    // size of the stream buffer (see above)
  IMPEncoderPack *pack;   // valid until the picture is released
  uint32_t packCount;
  bool isVI;              // picture is an IDR picture
  uint32_t seq;           // picture number of the channel
} IMPEncoderStream;

int IMP_Encoder_CreateGroup(int encGroup);
int IMP_Encoder_DestroyGroup(int encGroup);

// Fills chnAttr for a profile; the gop and rate-control arguments go to the
// record as their names say. 0, or -1 on an unknown profile or mode, a size
// that is zero or odd, or a frame rate of 0.
int IMP_Encoder_SetDefaultParam(IMPEncoderChnAttr *chnAttr, IMPEncoderProfile profile, IMPEncoderRcMode rcMode,
                                uint16_t uWidth, uint16_t uHeight, uint32_t frmRateNum, uint32_t frmRateDen,
                                uint32_t uGopLength, int uMaxSameSenceCnt, int iInitialQP,
                                uint32_t uTargetBitRate);

int IMP_Encoder_CreateChn(int encChn, const IMPEncoderChnAttr *attr);
int IMP_Encoder_DestroyChn(int encChn);
int IMP_Encoder_GetChnAttr(int encChn, IMPEncoderChnAttr *attr);
int IMP_Encoder_RegisterChn(int encGroup, int encChn);
int IMP_Encoder_UnRegisterChn(int encChn);
int IMP_Encoder_Query(int encChn, IMPEncoderChnStat *encChnStat);
int IMP_Encoder_StartRecvPic(int encChn);
int IMP_Encoder_StopRecvPic(int encChn);

// Stream buffers of the channel (1..16); may be set before the channel exists.
int IMP_Encoder_SetMaxStreamCnt(int encChn, int nrMaxStream);
int IMP_Encoder_GetMaxStreamCnt(int encChn, int *nrMaxStream);

int IMP_Encoder_PollingStream(int encChn, uint32_t timeoutMsec);
int IMP_Encoder_GetStream(int encChn, IMPEncoderStream *stream, bool blockFlag);
int IMP_Encoder_ReleaseStream(int encChn, IMPEncoderStream *stream);

int IMP_Encoder_RequestIDR(int encChn);
int IMP_Encoder_GetChnGopAttr(int encChn, IMPEncoderGopAttr *gopAttr);
int IMP_Encoder_SetChnGopAttr(int encChn, const IMPEncoderGopAttr *gopAttr);
int IMP_Encoder_SetChnBitRate(int encChn, int iTargetBitRate, int iMaxBitRate);
int IMP_Encoder_GetChnFrmRate(int encChn, IMPEncoderFrmRate *pstFps);
int IMP_Encoder_SetChnFrmRate(int encChn, const IMPEncoderFrmRate *pstFps);

#ifdef __cplusplus
}
#endif
