#pragma once
// The audio layer: microphone capture and encoding into "AUDIO_MAIN", speaker
// playback from "AUDIO_ADEC" and from sound files.
#include "camera_param.h"

// The records stay the caller's. 0.
int ingenic_audio_init(aenc_info *aenc, adec_info *adec);
int ingenic_audio_uninit();
int ingenic_audio_start();
int ingenic_audio_stop();

// Speaker audio of the given codec into "AUDIO_ADEC". 0.
int ingenic_adec_data_push(int codec, const void *data, int len);
// Drops the speaker audio not played yet. 0.
int ingenic_adec_data_clean();
// Queues a sound file for playback. 0.
int ingenic_adec_file_push(const char *path);
// Speaker volume 0..100: 0, or -1 out of range.
int ingenic_ao_vol_set(int volume);

// Microphone: mute, volume, gain. 0, or -1 when refused.
int ingenic_ai_mute_set(int mute);
int ingenic_ai_vol_set(int volume);
int ingenic_ai_gain_set(int gain);
