// The audio output: bring-up, tear-down and the speaker volume.
#include <imp/imp_audio.h>
#include <imp/imp_log.h>

#include "ingenic_audio.h"
#include "ingenic_audio_state.h"
#include "utils_log.h"

namespace {

// Configures the one speaker channel and converts between the 0..100 volume setting and the SDK's
// own scale. The requested attributes are kept in the shared audio state, where the playback task
// uses them to work out how long a full buffer lasts, while a separate copy goes to the SDK and
// comes back with what the device reports. Bring-up runs from attributes to device, channel,
// volume and gain; tear-down disables the channel before the device.
constexpr const char *kTag = "AudioOut";
constexpr int kAoDev = 0;
constexpr int kAoChn = 0;
constexpr int kAoGain = 30;

// The output's volume scale runs from -30 (silent) to 120; the setting's
// 0..100 spreads over it evenly. Multiplying first keeps every step of the
// setting a step of the output (dividing first would give -30 for 0..99).
int output_volume(int volume) { return volume * 150 / 100 - 30; }

// The setting that output_volume maps to vol (its inverse on 0..100).
int setting_of(int vol) { return (2 * (vol + 30) + 2) / 3; }

}  // namespace

int ingenic_ao_init(const adec_info *adec) {
  IMPAudioIOAttr &io = ingenic_audio().ao;
  io = IMPAudioIOAttr{};
  io.samplerate = static_cast<IMPAudioSampleRate>(adec->samplerate);
  io.bitwidth = AUDIO_BIT_WIDTH_16;
  io.soundmode = AUDIO_SOUND_MODE_MONO;
  io.frmNum = 20;
  // Fixed for every rate: twenty such frames last 800 ms at 8000 Hz but 400 ms at 16000 Hz, and
  // the playback task's wait for a refused piece follows from that.
  io.numPerFrm = 320;
  io.chnCnt = 1;
  IMPAudioIOAttr attr = io;
  if (IMP_AO_SetPubAttr(kAoDev, &attr) != 0) {
    IMP_LOG_ERR(kTag, "set ao %d attr err\n", kAoDev);
    return 0;
  }
  attr = IMPAudioIOAttr{};
  if (IMP_AO_GetPubAttr(kAoDev, &attr) != 0) {
    IMP_LOG_ERR(kTag, "get ao %d attr err\n", kAoDev);
    return 0;
  }
  ingenic_audio_attr_log(kTag, "Out", attr);
  if (IMP_AO_Enable(kAoDev) != 0) {
    IMP_LOG_ERR(kTag, "enable ao %d err\n", kAoDev);
    return 0;
  }
  if (IMP_AO_EnableChn(kAoDev, kAoChn) != 0) {
    IMP_LOG_ERR(kTag, "Audio play enable channel failed\n");
    return 0;
  }
  // The record's number goes in unscaled here; ingenic_audio_init calls ingenic_ao_vol_set right
  // afterwards, which puts the scaled value in its place.
  if (IMP_AO_SetVol(kAoDev, kAoChn, adec->volume) != 0) {
    IMP_LOG_ERR(kTag, "Audio Play set volume failed\n");
    return 0;
  }
  int value = 0;
  if (IMP_AO_GetVol(kAoDev, kAoChn, &value) != 0) {
    IMP_LOG_ERR(kTag, "Audio Play get volume failed\n");
    return 0;
  }
  IMP_LOG_INFO(kTag, "Audio Out GetVol    vol : %d\n", value);
  if (IMP_AO_SetGain(kAoDev, kAoChn, kAoGain) != 0) {
    IMP_LOG_ERR(kTag, "Audio Play set gain failed\n");
    return 0;
  }
  if (IMP_AO_GetGain(kAoDev, kAoChn, &value) != 0) {
    IMP_LOG_ERR(kTag, "Audio Play get gain failed\n");
    return 0;
  }
  IMP_LOG_INFO(kTag, "Audio Out GetGain    gain : %d\n", value);
  return 1;
}

int ingenic_ao_uninit() {
  if (IMP_AO_DisableChn(kAoDev, kAoChn) != 0) {
    IMP_LOG_ERR(kTag, "Audio channel disable error\n");
    return 0;
  }
  if (IMP_AO_Disable(kAoDev) != 0) {
    IMP_LOG_ERR(kTag, "Audio device disable error\n");
    return 0;
  }
  return 1;
}

int ingenic_ao_vol_set(int volume) {
  if (volume < 0 || volume > 100) {
    LOG_E("ao set vol erro, %d", volume);
    return -1;
  }
  // A setting of 50 becomes 75 - 30 = 45, and 1 becomes 1 - 30 = -29.
  IMP_AO_SetVol(kAoDev, kAoChn, output_volume(volume));
  return 0;
}

int ingenic_ao_vol_get(int *volume) {
  // Read into a local first, so the caller's variable is untouched on failure. An output volume of
  // 45 comes back as (2 * 75 + 2) / 3 = 50.
  int vol = 0;
  if (volume == nullptr || IMP_AO_GetVol(kAoDev, kAoChn, &vol) != 0) return -1;
  *volume = setting_of(vol);
  return 0;
}
