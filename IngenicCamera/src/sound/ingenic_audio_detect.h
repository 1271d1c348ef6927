#pragma once
// Loud-sound detection over the captured microphone level: once a second the
// level is compared with the threshold of the sensitivity level, and a loud
// sound is reported no more often than the sustain time allows.
#include <cstdint>

#include "camera_param.h"

// Receives each loud sound: kind 4, its time (UTC seconds) and the sustain
// time. Called on the detection thread.
typedef void (*ingenic_sound_callback)(int kind, uint32_t time, int value);

// Keeps the record (the caller's) and applies its sensitivity. 0, or -1 for
// NULL.
int ingenic_audio_detect_init(audio_detect_info *info);
// Starts the detection thread ("sound detect"). 0.
int ingenic_audio_detect_start();
// Stops and joins it. 0.
int ingenic_audio_detect_stop();
// The start itself: 0, or -1 when the thread cannot be made or nothing was
// initialised. A second start leaves the one thread.
int Ingenic_Audio_Detect_start();
// Threshold of level 1..5 from the record's voice_dB. 0, or -1 out of range
// (the threshold stays).
int Ingenic_Audio_Sensitivity_Set(int level);
// The current level in dB, from the capture task; a level above 100 is not
// stored (the previous one stays).
void Ingenic_Set_VoicedB(int level_dB);
// Where loud sounds go (NULL: nowhere). 0.
int Ingenic_Audio_DetectCall_Set(ingenic_sound_callback callback);
