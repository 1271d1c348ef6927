#pragma once
// Audio: the input devices (microphone, "AI") that deliver PCM frames and the
// output devices (speaker, "AO") that take them.
//
// Host stand-in (platform/host/imp/audio_*.cpp; docs/host-platform.md, Audio):
//  - Input devices 0 and 1 and output devices 0 and 1, each with channel 0.
//    Only 16-bit mono PCM, one channel, at 8000, 16000, 24000, 32000, 44100,
//    48000 or 96000 Hz; other attributes are refused with -1.
//  - The microphone hears the scene of "/etc/imp/audio.conf" in the device
//    root, read when the input channel is enabled: a WAV file, or a generated
//    signal (a quiet tone with loud tone bursts at scripted times). Frames
//    become ready in real time from the moment the channel is enabled: frame n
//    (numPerFrm samples) is ready (n + 1) frame lengths after it. The channel
//    keeps the newest usrFrmDepth frames not yet taken; older ones are dropped
//    (their sequence numbers are skipped).
//  - Input level: the analog gain (0..31: -18 dB at 0, 1.5 dB a step, so 12
//    is 0 dB) and then the volume (-30..120: 60 is 0 dB, 0.5 dB a step, -30
//    silences) scale the scene; results are clipped to 16 bits; mute silences.
//  - Echo cancellation is accepted and recorded, nothing is cancelled.
//  - The speaker appends every frame it is sent, scaled by the output volume
//    (the same scale as the input's), to a WAV file in the device root
//    ("/var/lib/imp/speaker.wav" unless the scene names another). The output
//    takes every frame at once: it never runs full, and flushing returns at
//    once. The output gain (0..31) is the analog amplifier after the recorded
//    point: stored and reported, not applied.
//  - A channel enabled afresh starts at volume 60 and gain 12, not muted.
//  - Every call checks its device and channel numbers and the state it needs
//    (attributes before enable, device before channel, channel before frames)
//    and fails with -1 otherwise.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  AUDIO_SAMPLE_RATE_8000 = 8000,
  AUDIO_SAMPLE_RATE_16000 = 16000,
  AUDIO_SAMPLE_RATE_24000 = 24000,
  AUDIO_SAMPLE_RATE_32000 = 32000,
  AUDIO_SAMPLE_RATE_44100 = 44100,
  AUDIO_SAMPLE_RATE_48000 = 48000,
  AUDIO_SAMPLE_RATE_96000 = 96000,
} IMPAudioSampleRate;

typedef enum {
  AUDIO_BIT_WIDTH_16 = 16,
} IMPAudioBitWidth;

typedef enum {
  AUDIO_SOUND_MODE_MONO = 1,
  AUDIO_SOUND_MODE_STEREO = 2,
} IMPAudioSoundMode;

// Whether a call may wait.
typedef enum {
  BLOCK = 0,
  NOBLOCK = 1,
} IMPBlock;

// Attributes of an input or output device.
typedef struct {
  IMPAudioSampleRate samplerate;
  IMPAudioBitWidth bitwidth;
  IMPAudioSoundMode soundmode;
  int frmNum;     // frames the device buffers (2..50)
  int numPerFrm;  // samples per frame
  int chnCnt;     // channels (1)
} IMPAudioIOAttr;

// One frame of PCM. For the input the device owns the bytes until the frame
// is released; for the output the caller's bytes are copied during the call.
typedef struct {
  IMPAudioBitWidth bitwidth;
  IMPAudioSoundMode soundmode;
  uintptr_t virAddr;  // first byte of the samples
  uint32_t phyAddr;   // no physical memory on the host: 0
  int64_t timeStamp;  // capture time, microseconds of IMP_System_GetTimeStamp
  int seq;            // input: frame number since the channel was enabled
  int len;            // bytes
} IMPAudioFrame;

// Input channel parameters.
typedef struct {
  int usrFrmDepth;  // frames kept for the caller (1..50)
  int Rev;
} IMPAudioIChnParam;

// ---- input ----------------------------------------------------------------
int IMP_AI_SetPubAttr(int audioDevId, IMPAudioIOAttr *attr);
int IMP_AI_GetPubAttr(int audioDevId, IMPAudioIOAttr *attr);
int IMP_AI_Enable(int audioDevId);
int IMP_AI_Disable(int audioDevId);
int IMP_AI_SetChnParam(int audioDevId, int aiChn, IMPAudioIChnParam *chnParam);
int IMP_AI_GetChnParam(int audioDevId, int aiChn, IMPAudioIChnParam *chnParam);
int IMP_AI_EnableChn(int audioDevId, int aiChn);
int IMP_AI_DisableChn(int audioDevId, int aiChn);
// 0 once a frame is ready, -1 after timeout_ms without one (or when the
// channel is not enabled or gets disabled meanwhile).
int IMP_AI_PollingFrame(int audioDevId, int aiChn, unsigned int timeout_ms);
// The oldest frame kept; with NOBLOCK -1 when none is ready.
int IMP_AI_GetFrame(int audioDevId, int aiChn, IMPAudioFrame *frm, IMPBlock block);
// Gives a frame of IMP_AI_GetFrame back; -1 for a frame not handed out.
int IMP_AI_ReleaseFrame(int audioDevId, int aiChn, IMPAudioFrame *frm);
int IMP_AI_EnableAec(int aiDevId, int aiChn, int aoDevId, int aoChn);
// 0 also when echo cancellation was not on.
int IMP_AI_DisableAec(int aiDevId, int aiChn);
int IMP_AI_SetVol(int audioDevId, int aiChn, int aiVol);
int IMP_AI_GetVol(int audioDevId, int aiChn, int *vol);
int IMP_AI_SetVolMute(int audioDevId, int aiChn, int mute);
int IMP_AI_SetGain(int audioDevId, int aiChn, int aiGain);
int IMP_AI_GetGain(int audioDevId, int aiChn, int *aiGain);

// ---- output ---------------------------------------------------------------
int IMP_AO_SetPubAttr(int audioDevId, IMPAudioIOAttr *attr);
int IMP_AO_GetPubAttr(int audioDevId, IMPAudioIOAttr *attr);
int IMP_AO_Enable(int audioDevId);
int IMP_AO_Disable(int audioDevId);
int IMP_AO_EnableChn(int audioDevId, int aoChn);
int IMP_AO_DisableChn(int audioDevId, int aoChn);
// Plays data->len bytes of 16-bit PCM (even, at most frmNum x numPerFrm
// samples): they go into the channel's buffer of frmNum x numPerFrm samples,
// which plays out in real time. Without room for them NOBLOCK refuses the
// frame (-1) and BLOCK waits for the room.
int IMP_AO_SendFrame(int audioDevId, int aoChn, IMPAudioFrame *data, IMPBlock block);
// Returns once what was sent has been played.
int IMP_AO_FlushChnBuf(int audioDevId, int aoChn);
int IMP_AO_SetVol(int audioDevId, int aoChn, int aoVol);
int IMP_AO_GetVol(int audioDevId, int aoChn, int *vol);
int IMP_AO_SetVolMute(int audioDevId, int aoChn, int mute);
int IMP_AO_SetGain(int audioDevId, int aoChn, int aoGain);
int IMP_AO_GetGain(int audioDevId, int aoChn, int *aoGain);

#ifdef __cplusplus
}
#endif
