/*
 * Checks and stores the attributes and levels that input and output devices share, answering 0 or
 * -1. Each function tests its pointers first, so the nullptr of a failed device or channel lookup
 * can be passed straight in. Nothing here locks: the caller holds its mutex around the call.
 */
#include "audio_common.h"

#include <imp/imp_log.h>

namespace imp_host {

int audio_set_attr(AudioDeviceBase *d, const IMPAudioIOAttr *attr, const char *kind) {
  // An enabled device keeps its attributes, because frame sizes and times are computed from them
  // while it runs.
  if (d == nullptr || attr == nullptr || d->enabled || !audio_attr_ok(*attr)) {
    IMP_LOG_ERR(kind, "%s device: attributes refused\n", kind);
    return -1;
  }
  d->attr = *attr;
  d->attr_set = true;
  return 0;
}

int audio_get_attr(const AudioDeviceBase *d, IMPAudioIOAttr *attr) {
  if (d == nullptr || attr == nullptr || !d->attr_set) return -1;
  *attr = d->attr;
  return 0;
}

int audio_enable(AudioDeviceBase *d, const char *kind) {
  if (d == nullptr || !d->attr_set) {
    IMP_LOG_ERR(kind, "%s device: enabled without attributes\n", kind);
    return -1;
  }
  // Enabling a device that is already enabled succeeds and changes nothing here.
  d->enabled = true;
  return 0;
}

int audio_set_vol(AudioLevels *l, int vol) {
  if (l == nullptr || vol < kAudioVolMin || vol > kAudioVolMax) return -1;
  l->vol = vol;
  return 0;
}

int audio_get_vol(const AudioLevels *l, int *vol) {
  if (l == nullptr || vol == nullptr) return -1;
  *vol = l->vol;
  return 0;
}

int audio_set_gain(AudioLevels *l, int gain) {
  if (l == nullptr || gain < kAudioGainMin || gain > kAudioGainMax) return -1;
  l->gain = gain;
  return 0;
}

int audio_get_gain(const AudioLevels *l, int *gain) {
  if (l == nullptr || gain == nullptr) return -1;
  *gain = l->gain;
  return 0;
}

int audio_set_mute(AudioLevels *l, int mute) {
  if (l == nullptr || (mute != 0 && mute != 1)) return -1;
  l->mute = mute == 1;
  return 0;
}

}  // namespace imp_host
