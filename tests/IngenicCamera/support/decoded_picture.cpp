/*
 * Runs ffmpeg and ffprobe on files under the test root and turns their standard output into an RGB
 * picture or a line of text.
 */
#include "decoded_picture.h"

#include <cstdio>

#include "run_command.h"

namespace camd::test {

RgbPicture decode_last_picture(const TempRoot &root, const std::string &file, const char *format, int width,
                               int height) {
  std::string cmd = "ffmpeg -nostdin -v error ";
  if (format != nullptr) cmd += std::string("-f ") + format + " ";
  cmd += "-i '" + root.host(file) + "' -f rawvideo -pix_fmt rgb24 -";
  std::vector<uint8_t> all;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.insert(all.end(), buf, buf + n);
    pclose(p);
  }
  RgbPicture pic;
  const size_t size = static_cast<size_t>(width) * height * 3;
  // The size test comes first, so the remainder is never taken by zero. For 320x180 a picture is
  // 172800 bytes: 345600 bytes are two pictures and the second is kept, while 200000 bytes give an
  // empty picture.
  if (width <= 0 || height <= 0 || all.size() < size || all.size() % size != 0) return pic;
  pic.width = width;
  pic.height = height;
  pic.rgb.assign(all.end() - static_cast<std::ptrdiff_t>(size), all.end());
  return pic;
}

std::string probe_picture(const TempRoot &root, const std::string &file) {
  return command_output("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                        "-of csv=p=0 '" + root.host(file) + "'");
}

}  // namespace camd::test
