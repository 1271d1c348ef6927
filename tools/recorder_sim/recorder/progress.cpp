/*
 * Formats a snapshot of the recorder's running totals for display; only the bit rate looks at the
 * earlier snapshot, everything else is a total so far.
 */
#include "progress.h"

#include <cstdio>

namespace camd::recsim {

std::string progress_line(const RecorderStats &now, const RecorderStats &before, double seconds) {
  // The byte counter only grows, so the difference is the interval's traffic: 250000 bytes in 2
  // seconds are 2000000 bits, shown as 1000 kbit/s.
  const double bits = 8.0 * double(now.media.video_bytes - before.media.video_bytes);
  // An interval of zero length shows 0 instead of dividing by zero.
  const double kbps = seconds > 0 ? bits / seconds / 1000.0 : 0.0;
  const uint64_t resends = now.video_chunks.resends + now.audio_chunks.resends + now.msg_chunks.resends;
  const uint64_t lost_packets = now.video_chunks.packets_lost + now.audio_chunks.packets_lost;
  char line[320];
  // snprintf cuts a line that would not fit the buffer and still terminates it.
  std::snprintf(line, sizeof line,
                "link %s, %s | video %llu frames (%llu key) %.0f kbit/s | audio %llu frames | chunk resends %llu | "
                "lost frames %llu (packets %llu) | crc errors %llu",
                now.link_up ? "up" : "down", now.logged_in ? "logged in" : "not logged in",
                static_cast<unsigned long long>(now.media.video_frames),
                static_cast<unsigned long long>(now.media.key_frames), kbps,
                static_cast<unsigned long long>(now.media.audio_frames), static_cast<unsigned long long>(resends),
                static_cast<unsigned long long>(now.media.lost_frames),
                static_cast<unsigned long long>(lost_packets),
                static_cast<unsigned long long>(now.video_chunks.crc_errors + now.audio_chunks.crc_errors +
                                                now.msg_chunks.crc_errors));
  return line;
}

}  // namespace camd::recsim
