// The recorder's requests to the camera: one console command per message
// code. Words may be names or the schema's numbers.
#include <cstdlib>
#include <ctime>
#include <map>

#include "anti_flicker.pb-c.h"
#include "command_groups.h"
#include "commands/audio.pb-c.h"
#include "commands/motion_detect.pb-c.h"
#include "commands/set_system_time.pb-c.h"
#include "commands/set_wifi.pb-c.h"
#include "commands/start_live_stream.pb-c.h"
#include "commands/video_image.pb-c.h"
#include "msg_code.h"
#include "sim_args.h"

namespace camd::recsim {

namespace {

// A word of names, or its number.
bool arg_named(const std::string &text, const std::map<std::string, uint32_t> &names, uint32_t *out) {
  // The table is tried first and any other word goes to arg_u32. A number that the table does not
  // hold is not turned away here, which lets the console send values outside the named ones.
  auto it = names.find(text);
  if (it != names.end()) {
    *out = it->second;
    return true;
  }
  return arg_u32(text, out);
}

// key=value words into a map; false for a word without '=' or a key not in keys.
bool key_values(const Args &a, std::initializer_list<const char *> keys, std::map<std::string, std::string> *out) {
  // A repeated key keeps its last value, and "areas=" is stored as empty text for the caller to
  // judge. On false, *out may already hold the words before the bad one.
  for (const std::string &w : a) {
    size_t eq = w.find('=');
    if (eq == std::string::npos) return false;
    std::string k = w.substr(0, eq);
    bool known = false;
    for (const char *key : keys) known = known || k == key;
    if (!known) return false;
    (*out)[k] = w.substr(eq + 1);
  }
  return true;
}

// "255,1,0" into numbers.
bool number_list(const std::string &text, std::vector<uint32_t> *out) {
  size_t start = 0;
  // The test is <= so that empty text, or the end after a trailing comma, still yields an item:
  // "1," gives "1" and then "", and arg_u32 decides about the empty one. For "255,1,0" start moves
  // through 0, 4 and 6.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    uint32_t v = 0;
    if (!arg_u32(item, &v)) return false;
    out->push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Returns true even when the message was not sent, because the result tells the console only
// whether the words were right; false would print the command's usage after the real reason.
bool send(ConsoleContext &c, int32_t code, const ProtobufCMessage *msg, const std::string &what) {
  if (!c.recorder.send_message(code, msg)) {
    c.say(what + ": the message does not fit a packet");
    return true;
  }
  c.say("sent " + what);
  return true;
}

// Commands without a body.
void add_bare(Console &console, const char *name, int32_t code, const char *help) {
  // The handler keeps the name pointer, not a copy of the text, so name must outlive the console's
  // table; the string literals passed below do.
  console.add(name, "", help, [code, name](ConsoleContext &c, const Args &a) {
    if (!a.empty()) return false;
    return send(c, code, nullptr, name);
  });
}

bool cmd_time(ConsoleContext &c, const Args &a) {
  Kelvano__Messages__SetSystemTime m = KELVANO__MESSAGES__SET_SYSTEM_TIME__INIT;
  uint64_t utc = 0;
  if (a.empty() || a.size() > 2) return false;
  if (a[0] == "now") {
    // "now" takes the clock of the machine running the simulator.
    utc = static_cast<uint64_t>(std::time(nullptr));
  } else if (!parse_number(a[0], &utc)) {
    return false;
  }
  // protobuf-c packs an optional scalar only when its has_ flag is set; without the flag the value
  // would be silently left out. The same holds for the other has_ fields in these commands.
  m.has_utc_time = 1;
  m.utc_time = utc;
  if (a.size() == 2) {
    char *end = nullptr;
    long zone = std::strtol(a[1].c_str(), &end, 10);
    // Rejects a word with anything after the digits, such as "8h", while a negative zone like "-5"
    // passes. Without a second word the flag stays clear and no zone is sent.
    if (end == nullptr || *end != '\0') return false;
    m.has_time_zone = 1;
    m.time_zone = static_cast<int32_t>(zone);
  }
  return send(c, MSG_CODE_SET_SYSTEM_TIME, &m.base, "time " + std::to_string(utc));
}

bool cmd_video(ConsoleContext &c, const Args &a) {
  // The numbers in these three tables are cast straight to the schema's enums below, so they must
  // be kept equal to the enum values.
  static const std::map<std::string, uint32_t> kRes = {{"vga", 0}, {"hd", 1}, {"fullhd", 2}, {"shd", 3}, {"qhd", 4}};
  static const std::map<std::string, uint32_t> kQuality = {{"low", 0}, {"middle", 1}, {"high", 2}};
  static const std::map<std::string, uint32_t> kMode = {{"full", 0}, {"half", 1}, {"quarter", 2}};
  uint32_t res = 0, quality = 0, mode = 0;
  if (a.size() != 3 || !arg_named(a[0], kRes, &res) || !arg_named(a[1], kQuality, &quality) ||
      !arg_named(a[2], kMode, &mode))
    return false;
  Kelvano__Messages__VideoImage image = KELVANO__MESSAGES__VIDEO_IMAGE__INIT;
  image.has_video_resolution = image.has_image_quality = image.has_trans_mode = 1;
  image.video_resolution = static_cast<Kelvano__Messages__VideoResolution>(res);
  image.image_quality = static_cast<Kelvano__Messages__ImageQuality>(quality);
  image.trans_mode = static_cast<Kelvano__Messages__VideoTransMode>(mode);
  Kelvano__Messages__SetVideoImage m = KELVANO__MESSAGES__SET_VIDEO_IMAGE__INIT;
  // The outer message only points at image, so image has to stay alive until send returns.
  m.video_image = &image;
  return send(c, MSG_CODE_SET_VIDEO_IMAGE, &m.base, "video image " + a[0] + " " + a[1] + " " + a[2]);
}

// Needs at least one key. Only the settings given are marked as present, so "report=1" alone sends
// neither a sensitivity nor an area map.
bool cmd_motion(ConsoleContext &c, const Args &a) {
  std::map<std::string, std::string> kv;
  if (a.empty() || !key_values(a, {"sensitivity", "areas", "report"}, &kv)) return false;
  Kelvano__Messages__CamMotionDetect md = KELVANO__MESSAGES__CAM_MOTION_DETECT__INIT;
  // Declared at function level because the message borrows this vector's storage until it is sent.
  std::vector<uint32_t> areas;
  std::string what = "motion detection";
  if (kv.count("sensitivity")) {
    if (!arg_u32(kv["sensitivity"], &md.sensitivity)) return false;
    md.has_sensitivity = 1;
  }
  if (kv.count("report")) {
    if (!arg_u32(kv["report"], &md.area_report_enable)) return false;
    md.has_area_report_enable = 1;
  }
  if (kv.count("areas") && !number_list(kv["areas"], &areas)) return false;
  // Taken after the list is complete, since a later push_back could move the storage and leave
  // area_map dangling. With no areas the count is 0, and protobuf-c packs nothing for an empty
  // repeated field.
  md.n_area_map = areas.size();
  md.area_map = areas.data();
  for (const std::string &w : a) what += " " + w;
  Kelvano__Messages__SetCamMotionDetect m = KELVANO__MESSAGES__SET_CAM_MOTION_DETECT__INIT;
  m.motion_detect = &md;
  return send(c, MSG_CODE_SET_CAM_MOTION_DETECT, &m.base, what);
}

// Shared by "mic" and "mute"; 0 is sent as an explicit value because the has_ flag is set for it
// too.
bool mic_volume(ConsoleContext &c, uint32_t volume) {
  Kelvano__Messages__SetMicVolume m = KELVANO__MESSAGES__SET_MIC_VOLUME__INIT;
  m.has_mic_volume = 1;
  m.mic_volume = volume;
  return send(c, MSG_CODE_SET_MIC_VOLUME, &m.base, "mic volume " + std::to_string(volume));
}

bool cmd_flicker(ConsoleContext &c, const Args &a) {
  // Compares the text itself, so only the exact words "50" and "60" are accepted; "050" gets the
  // usage line.
  if (a.size() != 1 || (a[0] != "50" && a[0] != "60")) return false;
  Kelvano__Messages__SetAntiFlickerMode m = KELVANO__MESSAGES__SET_ANTI_FLICKER_MODE__INIT;
  m.has_mode = 1;
  m.mode = a[0] == "60" ? KELVANO__MESSAGES__ANTI_FLICKER_MODE__ANTI_FLICKER_60HZ
                        : KELVANO__MESSAGES__ANTI_FLICKER_MODE__ANTI_FLICKER_50HZ;
  return send(c, MSG_CODE_SET_ANTI_FLICKER_MODE, &m.base, "flicker " + a[0] + " Hz");
}

bool cmd_wifi(ConsoleContext &c, const Args &a) {
  if (a.empty() || a.size() > 2) return false;
  Kelvano__Messages__SetWifiParam m = KELVANO__MESSAGES__SET_WIFI_PARAM__INIT;
  // The message holds plain char pointers, which need writable text that lives until the send; the
  // command's words are const, hence these copies.
  std::string ssid = a[0], passwd = a.size() == 2 ? a[1] : std::string();
  m.ssid = ssid.data();
  // With one word the field keeps its initial value, which differs from sending an empty password.
  if (a.size() == 2) m.passwd = passwd.data();
  // The text shown on the console names the network only and leaves the password out.
  return send(c, MSG_CODE_SET_WIFI_PARAM, &m.base, "Wi-Fi parameters for \"" + ssid + "\"");
}

bool cmd_start_stream(ConsoleContext &c, const Args &a) {
  std::map<std::string, std::string> kv;
  // Unlike "motion", no words at all is valid here and asks for both video and audio.
  if (!key_values(a, {"video", "audio"}, &kv)) return false;
  Kelvano__Messages__StartLiveStream m = KELVANO__MESSAGES__START_LIVE_STREAM__INIT;
  m.has_enablevideo = m.has_enableaudio = 1;
  // A missing key means on, and just the exact text "0" means off. Testing count first keeps
  // operator[] from adding an empty entry for a missing key.
  m.enablevideo = !kv.count("video") || kv["video"] != "0";
  m.enableaudio = !kv.count("audio") || kv["audio"] != "0";
  return send(
      c, MSG_CODE_START_LIVE_STREAM, &m.base,
      "start stream (video " + std::to_string(m.enablevideo) + ", audio " + std::to_string(m.enableaudio) + ")");
}

// Any code with any body bytes: what a faulty recorder might send.
bool cmd_raw(ConsoleContext &c, const Args &a) {
  uint32_t code = 0;
  std::vector<uint8_t> body;
  // The checks run left to right, so a[0] is read only once a word is known to exist, and the hex
  // is parsed only when there is a second word. Without it the body is empty.
  if (a.empty() || a.size() > 2 || !arg_u32(a[0], &code) || (a.size() == 2 && !parse_hex(a[1], &body))) return false;
  // The code is read as unsigned and sent as signed, so 4294967295 reaches the recorder as -1
  // while the line below prints the number as typed.
  if (!c.recorder.send_raw_message(static_cast<int32_t>(code), body)) {
    c.say("raw: the body does not fit a packet");
    return true;
  }
  c.say("sent message " + std::to_string(code) + " with " + std::to_string(body.size()) + " body bytes");
  return true;
}

}  // namespace

// Must run once per console, because add throws on a name that is already taken. The usage text
// given here is also what the console prints when a handler returns false.
void register_camera_commands(Console &console) {
  console.add("time", "UTC|now [ZONE]", "set the camera's clock (UTC seconds)", cmd_time);
  console.add("video", "vga|hd|fullhd|shd|qhd low|middle|high full|half|quarter",
              "video image: resolution, quality, transmission mode", cmd_video);
  console.add("motion", "[sensitivity=0|1|2] [areas=N,N,...] [report=0|1]",
              "motion detection: sensitivity, area map (eight cells an element), area reports", cmd_motion);
  console.add("mic", "0-5", "microphone volume (0 mutes)", [](ConsoleContext &c, const Args &a) {
    uint32_t v = 0;
    if (a.size() != 1 || !arg_u32(a[0], &v)) return false;
    return mic_volume(c, v);
  });
  // With extra words a.empty() is false, so nothing is sent and the usage is shown.
  console.add("mute", "", "microphone off (volume 0)",
              [](ConsoleContext &c, const Args &a) { return a.empty() && mic_volume(c, 0); });
  console.add("flicker", "50|60", "anti-flicker mains frequency", cmd_flicker);
  console.add("wifi", "SSID [PASSWORD]", "the camera's Wi-Fi network (answered with a result)", cmd_wifi);
  // The bare commands send a null message pointer, so the code alone carries the request.
  add_bare(console, "delete-pairing", MSG_CODE_DELETE_PAIRING, "the camera forgets this recorder and reboots");
  add_bare(console, "keyframe", MSG_CODE_REQUEST_KEY_FRAME, "ask for a key frame on both streams");
  add_bare(console, "stop-stream", MSG_CODE_STOP_LIVE_STREAM, "stop the live stream");
  console.add("start-stream", "[video=0|1] [audio=0|1]", "start the live stream", cmd_start_stream);
  console.add("raw", "CODE [HEX]", "a message of any code with the body bytes HEX", cmd_raw);
}

}  // namespace camd::recsim
