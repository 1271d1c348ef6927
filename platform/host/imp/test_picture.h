#pragma once
// The synthetic sensor's picture, drawn in sensor coordinates and rendered
// directly at a channel's output size (same as capture, crop and scale).
//
// Layout (sensor W x H): four quadrants in red (top left), green (top right),
// blue (bottom left) and yellow (bottom right), over which a diagonal luma
// texture moves and a little noise changes every picture; across the middle
// (rows 7/16 H .. 9/16 H) a dark band with the local time, the picture number
// and a white box that crosses the picture every four seconds. Over it all the
// scripted persons of the scene (person_scene.h): a head and a body in a
// clothing colour that nothing else in the picture has (kPersonU, kPersonV),
// bright on dark ground and dark on bright ground.
#include <cstdint>
#include <string>
#include <vector>

#include "person_scene.h"

#include "frame.h"

namespace imp_host {

struct PictureSettings {
  int sensor_width = 0;
  int sensor_height = 0;
  int sensor_fps = 20;
  // The window of the sensor picture that the channel sees (its crop).
  int crop_left = 0, crop_top = 0, crop_width = 0, crop_height = 0;
  bool mirror = false;  // left and right swapped
  bool flip = false;    // upside down
  bool grey = false;    // no colour (night mode)
  // The ISP's picture controls, 128 = the picture as drawn: brightness moves
  // the luma, contrast stretches it around mid-grey, saturation scales the
  // colour, sharpness scales the fine diagonal texture.
  int brightness = 128, contrast = 128, saturation = 128, sharpness = 128;
  std::vector<PersonBox> persons;  // where the scripted persons stand, sensor pixels
};

// The persons' clothing colour (chroma; grey pictures show it grey).
inline constexpr uint8_t kPersonU = 200, kPersonV = 200;

// Colours of the quadrants, as (Y, U, V).
struct Yuv {
  uint8_t y, u, v;
};
inline constexpr Yuv kQuadrantColour[4] = {
    {81, 90, 240},   // top left: red
    {145, 54, 34},   // top right: green
    {41, 240, 110},  // bottom left: blue
    {210, 16, 146},  // bottom right: yellow
};

// Draws picture `number` with `text` (the clock line) into out.
void render_test_picture(const PictureSettings &s, uint32_t number, const std::string &text, Frame &out);

// The clock line drawn into the band: local time and the picture number.
std::string picture_text(uint32_t number);

}  // namespace imp_host
