#pragma once
// The scripted persons that the synthetic sensor draws: the scene of
// "/etc/imp/persons.conf" in the device root ("key = value" lines, '#'
// comments), read when the sensor starts:
//
//   person = 120 300 8 200,600 1700,600     a person 120 x 300 sensor pixels
//                                           whose box centre walks from
//                                           (200,600) to (1700,600) in 8 s,
//                                           then back, over and over
//   person = 80 200 5 100,100 900,100 900,500   any number of waypoints
//
// Coordinates are sensor pixels; a path of one point stands still. Time counts
// sensor pictures from the sensor's start, at the sensor's frame rate. Bad
// lines are reported on the SDK log and ignored.
#include <cstdint>
#include <string>
#include <vector>

namespace imp_host {

inline constexpr const char *kPersonSceneFile = "/etc/imp/persons.conf";

// A person's box in sensor pixels, both corners inside it.
struct PersonBox {
  int x0, y0, x1, y1;
};

struct ScriptedPerson {
  int width = 0;
  int height = 0;
  double seconds = 0;  // one walk from the first waypoint to the last
  std::vector<std::pair<int, int>> path;
  // The box at time t seconds.
  PersonBox at(double t) const;
};

// Parses scene text; bad lines are counted into *errors (optional).
std::vector<ScriptedPerson> parse_person_scene(const std::string &text, int *errors = nullptr);
// The scene of the device root (none when the file is missing).
std::vector<ScriptedPerson> load_person_scene();

}  // namespace imp_host
