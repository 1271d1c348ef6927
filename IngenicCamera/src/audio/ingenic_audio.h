#pragma once
// The audio layer: microphone capture and encoding into "AUDIO_MAIN", speaker
// playback from "AUDIO_ADEC" and from sound files.
#include "camera_param.h"

// Codec numbers of aenc_info.type / adec_info.type and of audio frames in
// the rings ("AUDIO_ADEC" also takes 0 for A-law).
inline constexpr int INGENIC_AUDIO_G711A = 19;
inline constexpr int INGENIC_AUDIO_G711U = 20;
inline constexpr int INGENIC_AUDIO_PCM = 23;

// Sample rates the microphone and the speaker run at.
bool ingenic_audio_rate_ok(int rate);
// Codecs the capture task encodes the microphone's frames into.
bool ingenic_aenc_type_ok(int type);

// Keeps both records (the caller's) and brings up what they enable. 0.
int ingenic_audio_init(aenc_info *aenc, adec_info *adec);
int ingenic_audio_uninit();
// Starts / stops the capture task ("audio_get") and the playback task
// ("audio_play") by the records' enable flags. 0, or -1 when a task cannot
// be created.
int ingenic_audio_start();
int ingenic_audio_stop();

// Speaker audio of the given codec into "AUDIO_ADEC" (dropped while nothing
// plays). 0; -1 for no data.
int ingenic_adec_data_push(int codec, const void *data, int len);
// Drops the speaker audio not played yet. 0.
int ingenic_adec_data_clean();
// Queues a sound file (G.711 A-law at the speaker's rate) for playback: at
// most five wait, a sixth push drops the oldest. 0; -1 for no path or before
// init.
int ingenic_adec_file_push(const char *path);
// Speaker volume 0..100: 0, or -1 out of range (the volume stays).
int ingenic_ao_vol_set(int volume);
// The speaker volume 0..100 as the output has it. 0, or -1 when the output
// is not up.
int ingenic_ao_vol_get(int *volume);

// Microphone: mute, volume and gain, straight to the input. 0, or -1 for a
// gain the input refuses.
int ingenic_ai_mute_set(int mute);
int ingenic_ai_vol_set(int volume);
int ingenic_ai_gain_set(int gain);
// As the input has them. 0, or -1 when the input is not up.
int ingenic_ai_vol_get(int *volume);
int ingenic_ai_gain_get(int *gain);
