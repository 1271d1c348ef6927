#pragma once
// The files camd_tap writes into the device root (camera paths).
//  - kTapAlarms: one line per alarm-bus event, "type time value".
//  - kTapAudio: the payloads of the "AUDIO_MAIN" frames, back to back;
//    kTapAudioIndex: one line per frame, "frame_no pts len type utc_ms".
//  - kTapVideoIndex: one line per frame of the main video stream,
//    "frame_no is_key len crc32" (CRC-32/MPEG-2 of the frame, 8 hex digits).
//  - kTapReady: made once both subscribers are in place.
namespace camd::test {

inline constexpr const char *kTapAlarms = "/var/log/tap/alarms";
inline constexpr const char *kTapAudio = "/var/log/tap/audio_main";
inline constexpr const char *kTapAudioIndex = "/var/log/tap/audio_main.idx";
inline constexpr const char *kTapVideoIndex = "/var/log/tap/video_main.idx";
inline constexpr const char *kTapReady = "/var/log/tap/ready";

}  // namespace camd::test
