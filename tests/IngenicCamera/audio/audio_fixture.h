#pragma once
// The audio layer over the media stand-in's audio devices, in a device root
// of its own: microphone and speaker records as a camera has them, at unity
// level (so frames carry the scene's samples unchanged), the logger into the
// root and the camera's GPIO command recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio_scene.h"
#include "camera_param.h"
#include "camera_test_support.h"
#include "fake_board.h"
#include "imp_host_audio.h"
#include "ingenic_audio.h"
#include "wav_file.h"

namespace camd::test {

class AudioLayerTest : public RootTest {
 protected:
  AudioLayerTest() {
    aenc.enable = 1;
    aenc.type = INGENIC_AUDIO_G711A;
    aenc.samplerate = 16000;
    aenc.volume = 60;
    aenc.max_gain = 12;
    adec.enable = 1;
    adec.type = INGENIC_AUDIO_G711A;
    adec.samplerate = 8000;
    adec.volume = 60;
  }
  ~AudioLayerTest() override { ingenic_audio_uninit(); }

  void scene(const std::string &text) const { root.write(imp_host::kAudioSceneFile, text); }

  // What the speaker's file holds ({} while it does not exist).
  std::vector<int16_t> speaker_samples() const {
    imp_host::WavData wav;
    return imp_host::read_wav(root.host(imp_host::kDefaultSpeakerWav), wav, nullptr) ? wav.samples
                                                                                       : std::vector<int16_t>{};
  }
  // Waits until the speaker took at least n frames; their sizes.
  std::vector<int> speaker_frames(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    wait_until([n] { return imp_host::speaker_frames(0).size() >= n; }, limit);
    return imp_host::speaker_frames(0);
  }

  aenc_info aenc{};
  adec_info adec{};
  LogCapture log{root};
  FakeBoard board;
};

}  // namespace camd::test
