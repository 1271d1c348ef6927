// Slots 13 and 16 and the identity decomposition: what the factory tool is
// told about the device.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera_cmd.h"
#include "facture_module.h"
#include "network_cmd.h"
#include "ops_bus.h"
#include "ops_slots.h"
#include "system_cmd.h"

namespace {

// The longest text DecompositionUid stores.
constexpr int kUidChars = FACTURE_UID_TEXT - 1;

// The pattern made safe to hand to sscanf: it must hold exactly one string
// conversion ("%s" or "%[...]", not suppressed) and nothing else but literal
// text and "%%"; its width is capped at the room of the output. Empty when the
// pattern is not of that kind.
std::string safe_uid_pattern(const char *pattern) {
  // The checked pattern is rebuilt piece by piece here, and each refusal returns an empty string,
  // which DecompositionUid treats as no match. For example, "ID-%s" becomes "ID-%63s", while "%d",
  // "%*s" and "%s%s" are refused.
  std::string out;
  int conversions = 0;
  for (const char *p = pattern; *p != '\0'; p++) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == '%') {
      out += "%%";
      p++;
      continue;
    }
    p++;
    int width = 0;
    bool has_width = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      width = width * 10 + (*p - '0');
      // Clamping at each digit keeps a long run of digits from overflowing the int.
      if (width > 1000) width = 1000;
      has_width = true;
      p++;
    }
    // This also catches a '%' at the very end of the pattern: p then stands on the terminator, and
    // returning here keeps the loop from stepping past it.
    if (*p != 's' && *p != '[') return {};
    if (++conversions > 1) return {};
    // A missing, zero or too large width becomes 63, which leaves room for the terminator in the
    // 64-byte buffer. A smaller width is kept, so "%8s" still reads eight characters.
    if (!has_width || width == 0 || width > kUidChars) width = kUidChars;
    out += '%' + std::to_string(width);
    if (*p == 's') {
      out += 's';
      continue;
    }
    // A scan set runs to its closing bracket; a ']' right after "[" or "[^"
    // belongs to the set.
    const char *set = p;
    p++;
    // In "[^]]" the '^' and the first ']' are stepped over here, so the second ']' is the one that
    // closes the set.
    if (*p == '^') p++;
    if (*p == ']') p++;
    while (*p != '\0' && *p != ']') p++;
    // A set that never closes is refused, since sscanf has no defined behaviour for it.
    if (*p == '\0') return {};
    out.append(set, static_cast<size_t>(p - set + 1));
  }
  return conversions == 1 ? out : std::string{};
}

// The precision also stops the read after 63 characters, so a longer identity is not scanned to
// its end.
void copy_uid(const char *uid, char *out) { std::snprintf(out, FACTURE_UID_TEXT, "%.*s", kUidChars, uid); }

// The operator (mobile country and network code) as the tool's SIM centre code.
const char *sim_center(const char *op) {
  // Codes are compared whole, and one that is not listed, an empty one included, gives "0".
  static const struct {
    const char *code;
    const char *center;
  } kCenters[] = {{"46000", "1"}, {"46002", "1"}, {"46004", "1"}, {"46007", "1"}, {"46001", "2"}, {"46006", "2"},
                  {"46009", "2"}, {"46003", "3"}, {"46005", "3"}, {"46011", "3"}, {"46013", "3"}, {"46015", "3"}};
  for (const auto &c : kCenters)
    if (std::strcmp(op, c.code) == 0) return c.center;
  return "0";
}

// Copies text into field, cut to fit and terminated.
template <size_t N>
void put(char (&field)[N], const char *text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

int DecompositionUid(int, const char *uid, char *out) {
  if (uid == nullptr || out == nullptr) return -1;
  FactureParam param{};
  if (!OPS_BUS(SDK_CMD_FACTURE_PARAM_GET, &param)) {
    copy_uid(uid, out);
    return -1;
  }
  // The parameter may fill all 16 bytes without a terminator, so it is copied into 17 zeroed bytes
  // before it is walked as a string.
  char pattern[sizeof param.uid_sscanf_param + 1] = {};
  std::memcpy(pattern, param.uid_sscanf_param, sizeof param.uid_sscanf_param);
  const std::string safe = safe_uid_pattern(pattern);
  char read[FACTURE_UID_TEXT] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The pattern comes from settings, so the compiler cannot check it and its warning is switched
  // off for this call. That rests on safe_uid_pattern having left exactly one string conversion of
  // at most 63 characters, to match the single argument. An empty pattern skips the call and
  // counts as no match.
  const int n = safe.empty() ? 0 : std::sscanf(uid, safe.c_str(), read);
#pragma GCC diagnostic pop
  if (n != 1) {
    LOG_E("sscanf(%s, %s, uid) Error", uid, pattern);
    copy_uid(uid, out);
    return -1;
  }
  // The result is read into a local buffer and copied only on success, so a failed match leaves
  // nothing partial in out. All 64 bytes are written, so out must have that room.
  std::memcpy(out, read, sizeof read);
  return 0;
}

namespace factory_ops {

int OnGetAbility(TlibSession *session, void *out, int out_size, char *code, int code_size) {
  if (session == nullptr || out == nullptr || code == nullptr) return 0;
  SystemAbility ability{};
  static_assert(sizeof ability == 96);
  if (!OPS_BUS(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, &ability)) return 0;
  // The code text needs five bytes, four characters and the terminator. Both sizes are checked
  // before anything is written, so a refused call leaves the two outputs untouched.
  if (out_size < static_cast<int>(sizeof ability) || code_size < 5) return 0;
  std::memcpy(out, &ability, sizeof ability);
  std::snprintf(code, static_cast<size_t>(code_size), "%s", "5022");
  return 1;
}

int OnGetDeviceInfo(TlibSession *session, FactureDeviceInfo *out) {
  if (session == nullptr || out == nullptr) return 0;
  SystemDeviceInfo dev{};
  network_base_info base{};
  camera_isp_param isp{};
  SystemAbility ability{};
  // These four records are required: if one cannot be read, the slot fails before it has written
  // to out.
  if (!OPS_BUS(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, &dev)) return 0;
  if (!OPS_BUS(SDK_CMD_NETWORK_BASE_INFO_GET, &base)) return 0;
  if (!OPS_BUS(SDK_CMD_CAMERA_ISP_PARAM_GET, &isp)) return 0;
  if (!OPS_BUS(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, &ability)) return 0;
  // Fixed-size text members are terminated by force before use, here and below, because the string
  // functions would otherwise run past a full one.
  dev.uid[sizeof dev.uid - 1] = '\0';
  // An identity of sixteen F characters is passed on as it stands, without the pattern. For others
  // the result of DecompositionUid can be ignored, because on failure it stores the identity
  // itself.
  if (std::strcmp(dev.uid, "FFFFFFFFFFFFFFFF") == 0)
    put(out->uid, dev.uid);
  else
    DecompositionUid(0, dev.uid, out->uid);
  put(out->name, "test_dev_name");
  put(out->dev_type, "test_dev_type");
  dev.hardware[sizeof dev.hardware - 1] = '\0';
  dev.software[sizeof dev.software - 1] = '\0';
  isp.sensor_name[sizeof isp.sensor_name - 1] = '\0';
  put(out->hw, dev.hardware);
  // Software version and sensor name are joined with an underscore, so "1.2" and "abc" give
  // "1.2_abc", cut at 63 characters.
  put(out->fw, (std::string(dev.software) + "_" + isp.sensor_name).c_str());
  base.lan_mac[sizeof base.lan_mac - 1] = '\0';
  base.wlan_mac[sizeof base.wlan_mac - 1] = '\0';
  put(out->line_mac, base.lan_mac);
  put(out->wifi_mac, base.wlan_mac);
  put(out->all_safety, "0");
  put(out->loop_video, "0");
  put(out->wdr, "0");
  put(out->record_duration, "0");

  int32_t type = 0;
  // From here on a failed bus call is logged but does not fail the slot. The type starts at 0, so
  // without an answer the device counts as having no LTE, and the SIM fields stay as the caller
  // cleared them.
  OPS_BUS(SDK_CMD_NETWORK_TYPE_GET, &type);
  if ((type & E_NETWORK_TYPE_LTE) == 0) return 1;
  network_lte_info lte{};
  network_lte_sim_info sim{};
  OPS_BUS(SDK_CMD_NETWORK_LTE_INFO_GET, &lte);
  // The record starts zeroed, so if this call fails without filling it, the texts come out empty,
  // the SIM number as 0 and both centre codes as "0".
  OPS_BUS(SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET, &sim);
  sim.imei[sizeof sim.imei - 1] = '\0';
  sim.iccid1[sizeof sim.iccid1 - 1] = '\0';
  sim.iccid2[sizeof sim.iccid2 - 1] = '\0';
  sim.operator1[sizeof sim.operator1 - 1] = '\0';
  sim.operator2[sizeof sim.operator2 - 1] = '\0';
  put(out->imei, sim.imei);
  put(out->iccid1, sim.iccid1);
  put(out->iccid2, sim.iccid2);
  std::snprintf(out->sim_num, sizeof out->sim_num, "%d", sim.sim_num);
  // An unexpected SIM number is only logged; it has already been reported to the tool as it is.
  if (sim.sim_num != 1 && sim.sim_num != 2) LOG_E("sim_info.sim_num Error, sim_num:%d", sim.sim_num);
  put(out->sim_center1, sim_center(sim.operator1));
  put(out->sim_center2, sim_center(sim.operator2));
  return 1;
}

}  // namespace factory_ops
