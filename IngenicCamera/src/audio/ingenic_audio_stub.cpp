// Placeholder of the audio layer: every operation succeeds and does nothing.
#include "ingenic_audio.h"

int ingenic_audio_init(aenc_info *, adec_info *) { return 0; }
int ingenic_audio_uninit() { return 0; }
int ingenic_audio_start() { return 0; }
int ingenic_audio_stop() { return 0; }
int ingenic_adec_data_push(int, const void *, int) { return 0; }
int ingenic_adec_data_clean() { return 0; }
int ingenic_adec_file_push(const char *) { return 0; }
int ingenic_ao_vol_set(int) { return 0; }
int ingenic_ai_mute_set(int) { return 0; }
int ingenic_ai_vol_set(int) { return 0; }
int ingenic_ai_gain_set(int) { return 0; }
