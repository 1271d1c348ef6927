// Placeholder of the sound detector: it accepts everything and detects nothing.
#include "ingenic_audio_detect.h"

int ingenic_audio_detect_init(audio_detect_info *info) { return info != nullptr ? 0 : -1; }
int ingenic_audio_detect_start() { return 0; }
int ingenic_audio_detect_stop() { return 0; }
int Ingenic_Audio_Sensitivity_Set(int) { return 0; }
