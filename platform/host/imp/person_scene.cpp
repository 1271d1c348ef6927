/*
 * Turns scene text into scripted persons and works out where each one stands at a given time.
 * load_person_scene reads the file and passes its text to parse_person_scene, which keeps the
 * lines that parse_person accepts. ScriptedPerson::at then depends only on the person's data and
 * t, so the same time gives the same box.
 */
#include "person_scene.h"

#include <imp/imp_log.h>

#include <cmath>
#include <sstream>

#include "host_conf.h"

namespace imp_host {
namespace {

bool parse_person(std::string_view text, ScriptedPerson &out) {
  std::istringstream in{std::string(text)};
  ScriptedPerson p;
  // The size limits, like those on the waypoints, keep the integer box arithmetic in at() far from
  // overflow; seconds must be positive because at() divides by it.
  if (!(in >> p.width >> p.height >> p.seconds) || p.width < 2 || p.height < 2 || p.seconds <= 0 || p.width > 100000 ||
      p.height > 100000)
    return false;
  std::string point;
  while (in >> point) {
    std::istringstream pt(point);
    int x = 0, y = 0;
    char comma = 0;
    // The eof test demands that the number ends the token, so "200,600" passes and "200,600x"
    // rejects the whole line.
    if (!(pt >> x >> comma >> y) || comma != ',' || !pt.eof() || std::abs(x) > 100000 || std::abs(y) > 100000)
      return false;
    p.path.emplace_back(x, y);
  }
  if (p.path.empty()) return false;
  out = std::move(p);
  return true;
}

}  // namespace

// Needs a path that is not empty, as parse_person ensures. All legs take equal time whatever their
// length. With seconds 5 and path 100,100 900,100 900,500, t = 7.5 gives phase 1.5, f 0.5 and pos
// 1, so the centre is 900,100.
PersonBox ScriptedPerson::at(double t) const {
  double cx = path.front().first, cy = path.front().second;
  if (path.size() > 1) {
    // Position along the walk: 0 .. 1 there, 1 .. 2 back.
    double phase = std::fmod(t / seconds, 2.0);
    // fmod keeps the sign of t, so a negative time is moved into the 0 to 2 range.
    if (phase < 0) phase += 2.0;
    const double f = phase <= 1.0 ? phase : 2.0 - phase;
    const double legs = static_cast<double>(path.size() - 1);
    const double pos = f * legs;
    // At the far end pos equals the number of legs; the cap keeps the last leg, with k = 1,
    // instead of reading past the path.
    const size_t leg = std::min(path.size() - 2, static_cast<size_t>(pos));
    const double k = pos - static_cast<double>(leg);
    cx = path[leg].first + (path[leg + 1].first - path[leg].first) * k;
    cy = path[leg].second + (path[leg + 1].second - path[leg].second) * k;
  }
  const int x0 = static_cast<int>(std::lround(cx)) - width / 2;
  const int y0 = static_cast<int>(std::lround(cy)) - height / 2;
  return {x0, y0, x0 + width - 1, y0 + height - 1};
}

std::vector<ScriptedPerson> parse_person_scene(const std::string &text, int *errors) {
  std::vector<ScriptedPerson> persons;
  const int bad = camd::host::for_each_setting(text, [&persons](std::string_view key, std::string_view value) {
    if (key != "person") return false;
    ScriptedPerson p;
    if (!parse_person(value, p)) return false;
    persons.push_back(std::move(p));
    return true;
  });
  if (errors != nullptr) *errors = bad;
  return persons;
}

std::vector<ScriptedPerson> load_person_scene() {
  int errors = 0;
  std::vector<ScriptedPerson> s = parse_person_scene(camd::host::read_root_file(kPersonSceneFile), &errors);
  // One message gives the total, and the persons from the good lines are still returned.
  if (errors > 0) IMP_LOG_ERR("PersonScene", "%s: %d bad line(s) ignored\n", kPersonSceneFile, errors);
  return s;
}

}  // namespace imp_host
