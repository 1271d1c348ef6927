#pragma once
// Controls of the host audio devices that the camera's API does not have: for
// tests and host tools only, never for product code. The scene itself (what
// the microphone hears, where the speaker's file goes) is a file of the
// device root: see audio_scene.h.
#include <vector>

namespace imp_host {

// Byte counts of the frames that output device `dev` took, in order, since
// the process started.
std::vector<int> speaker_frames(int dev);

}  // namespace imp_host
