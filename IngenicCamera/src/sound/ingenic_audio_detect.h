#pragma once
// Loud-sound detection over the captured microphone level.
#include "camera_param.h"

// Keeps the record (the caller's). 0, or -1 for NULL.
int ingenic_audio_detect_init(audio_detect_info *info);
int ingenic_audio_detect_start();
int ingenic_audio_detect_stop();
// Threshold of level 1..5: 0, or -1 out of range.
int Ingenic_Audio_Sensitivity_Set(int level);
