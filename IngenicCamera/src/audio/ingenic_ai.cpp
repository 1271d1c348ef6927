// The audio input: attributes by sample rate, bring-up and tear-down, and the
// microphone settings.
#include <imp/imp_audio.h>
#include <imp/imp_log.h>

#include "ingenic_audio.h"
#include "ingenic_audio_state.h"
#include "utils_log.h"

namespace {

// Brings the microphone input up and down and hands its settings to the SDK. A settings record
// becomes device attributes with the help of the rate table, is kept in the shared audio state and
// is then applied in order: device attributes, device enable, channel depth, channel enable,
// optional AEC, volume, gain. The later setters and getters address the device number held in that
// same state. Device bring-up and tear-down stop at the first failing call and return 0 for it, 1
// for success, whereas the outer calls return 0 for success.
constexpr const char *kTag = "AudioIn";
constexpr int kAiChn = 0;

// 40 ms of samples at each supported rate.
struct RateFrame {
  int rate;
  int samples;
};
constexpr RateFrame kRates[] = {{8000, 320},   {16000, 640},  {24000, 960}, {32000, 1280},
                                {44100, 1764}, {48000, 1920}, {96000, 3840}};

// Matches the rate exactly, so 11025 finds nothing. The result 0 can mean "not supported" because
// no table row has 0 samples; a new row must keep that so.
int samples_per_frame(int rate) {
  for (const RateFrame &r : kRates) {
    if (r.rate == rate) return r.samples;
  }
  return 0;
}

}  // namespace

bool ingenic_audio_rate_ok(int rate) { return samples_per_frame(rate) != 0; }

int ingenic_aenc_init(const aenc_info *aenc) {
  // Looked up before the shared attributes are touched, so an unknown rate leaves the earlier ones
  // as they were.
  const int samples = samples_per_frame(aenc->samplerate);
  if (samples == 0) {
    LOG_E("unkonw samplerate:%d", aenc->samplerate);
    return -1;
  }
  ingenic_ai_attr &a = ingenic_audio().ai;
  // The reset also brings back the defaults that are not assigned below: device 1 and frame depth
  // 20.
  a = ingenic_ai_attr{};
  a.io.samplerate = static_cast<IMPAudioSampleRate>(aenc->samplerate);
  a.io.bitwidth = AUDIO_BIT_WIDTH_16;
  a.io.soundmode = AUDIO_SOUND_MODE_MONO;
  // Twenty frames of 40 ms make 800 ms of buffered sound.
  a.io.frmNum = 20;
  a.io.numPerFrm = samples;
  a.io.chnCnt = 1;
  a.volume = aenc->volume;
  a.gain = aenc->max_gain;
  a.aec = aenc->aec;
  LOG_I("Audio in nGain %d, audio in volume %d", a.gain, a.volume);
  ingenic_ai_init(kAiChn, &a);
  return 0;
}

int ingenic_aenc_uninit() {
  ingenic_ai_uninit(kAiChn, &ingenic_audio().ai);
  return 0;
}

int ingenic_ai_init(int chn, const ingenic_ai_attr *attr) {
  // The SDK call takes a non-const pointer, so it gets a copy and the caller's attributes stay as
  // they are.
  IMPAudioIOAttr io = attr->io;
  if (IMP_AI_SetPubAttr(attr->dev, &io) != 0) {
    IMP_LOG_ERR(kTag, "set ai %d attr err\n", attr->dev);
    return 0;
  }
  // Cleared before the read-back, so the log shows what the device reports rather than what was
  // asked for.
  io = IMPAudioIOAttr{};
  if (IMP_AI_GetPubAttr(attr->dev, &io) != 0) {
    IMP_LOG_ERR(kTag, "get ai %d attr err\n", attr->dev);
    return 0;
  }
  ingenic_audio_attr_log(kTag, "In", io);
  if (IMP_AI_Enable(attr->dev) != 0) {
    IMP_LOG_ERR(kTag, "enable ai %d err\n", attr->dev);
    return 0;
  }
  IMPAudioIChnParam param{attr->frame_depth, 0};
  if (IMP_AI_SetChnParam(attr->dev, chn, &param) != 0) {
    IMP_LOG_ERR(kTag, "set ai %d channel %d attr err\n", attr->dev, chn);
    return 0;
  }
  param = IMPAudioIChnParam{};
  if (IMP_AI_GetChnParam(attr->dev, chn, &param) != 0) {
    IMP_LOG_ERR(kTag, "get ai %d channel %d attr err\n", attr->dev, chn);
    return 0;
  }
  IMP_LOG_INFO(kTag, "Audio In GetChnParam usrFrmDepth : %d\n", param.usrFrmDepth);
  if (IMP_AI_EnableChn(attr->dev, chn) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record enable channel failed\n");
    return 0;
  }
  // Comes after the channel is enabled. The two zeros are the output device and channel whose
  // sound is the reference, the same numbers the speaker side uses.
  if (attr->aec != 0) {
    LOG_I("Enable Aec");
    if (IMP_AI_EnableAec(attr->dev, chn, 0, 0) != 0) {
      IMP_LOG_ERR(kTag, "Audio Record enable aec failed\n");
      return 0;
    }
  }
  if (IMP_AI_SetVol(attr->dev, chn, attr->volume) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record set volume failed\n");
    return 0;
  }
  int value = 0;
  if (IMP_AI_GetVol(attr->dev, chn, &value) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record get volume failed\n");
    return 0;
  }
  IMP_LOG_INFO(kTag, "Audio In GetVol    vol : %d\n", value);
  if (IMP_AI_SetGain(attr->dev, chn, attr->gain) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record Set Gain failed\n");
    return 0;
  }
  if (IMP_AI_GetGain(attr->dev, chn, &value) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record Get Gain failed\n");
    return 0;
  }
  IMP_LOG_INFO(kTag, "Audio In GetGain    gain : %d\n", value);
  return 1;
}

int ingenic_ai_uninit(int chn, const ingenic_ai_attr *attr) {
  // Undoes bring-up in reverse order, AEC, channel, device; each step runs only when the one
  // before it succeeded.
  if (IMP_AI_DisableAec(attr->dev, chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_AI_DisableAec DevId[%d],AiChn[%d]\n", attr->dev, chn);
    return 0;
  }
  if (IMP_AI_DisableChn(attr->dev, chn) != 0) {
    IMP_LOG_ERR(kTag, "Audio channel disable error\n");
    return 0;
  }
  if (IMP_AI_Disable(attr->dev) != 0) {
    IMP_LOG_ERR(kTag, "Audio device disable error\n");
    return 0;
  }
  return 1;
}

int ingenic_ai_mute_set(int mute) {
  IMP_AI_SetVolMute(ingenic_audio().ai.dev, kAiChn, mute);
  return 0;
}

int ingenic_ai_vol_set(int volume) {
  // Only the device changes. The volume in the state and in the record stays, and the next
  // bring-up applies what the record then holds.
  IMP_AI_SetVol(ingenic_audio().ai.dev, kAiChn, volume);
  return 0;
}

int ingenic_ai_gain_set(int gain) {
  if (IMP_AI_SetGain(ingenic_audio().ai.dev, kAiChn, gain) != 0) {
    IMP_LOG_ERR(kTag, "Audio Record Set Gain failed\n");
    return -1;
  }
  return 0;
}

int ingenic_ai_vol_get(int *volume) {
  // The null test comes first, so the SDK never gets a null pointer to write through.
  return volume != nullptr && IMP_AI_GetVol(ingenic_audio().ai.dev, kAiChn, volume) == 0 ? 0 : -1;
}

int ingenic_ai_gain_get(int *gain) {
  return gain != nullptr && IMP_AI_GetGain(ingenic_audio().ai.dev, kAiChn, gain) == 0 ? 0 : -1;
}
