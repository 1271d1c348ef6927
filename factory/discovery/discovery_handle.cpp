// Handling of one discovery datagram.
#include <cstring>
#include <string>

#include "camera_cmd.h"
#include "discovery_ctx.h"
#include "facture_peers.h"
#include "factory_text.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace {

// Two fixed-size fields hold the same text (compared up to their size).
bool same_field(const char *a, const char *b, size_t size) { return std::strncmp(a, b, size) == 0; }

// Code and text must both match. The comparison stops at the terminator, so bytes after "HuxGet"
// and its zero do not matter, while "HuxGetX" is refused.
bool is_request(const DiscoveryPacket &p, int32_t code, const char *text) {
  return p.code == code && same_field(p.text, text, sizeof p.text);
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;
}

// A get: refreshes the reply from the device, abilities, sensor and network.
// false when the device or ability record cannot be read.
bool refresh_for_get(DiscoveryContext &c) {
  LOG_I(">>>>>>>>> Broadcast geting param ...\n");
  // Each answered path writes its own code and text, since the one reply record is reused and
  // still holds those of the previous answer.
  c.reply.code = DISCOVERY_CODE_GET_REPLY;
  factory::text_put(c.reply.text, DISCOVERY_TEXT_GET);
  SystemDeviceInfo dev = {};
  if (!discovery_fill_device(c, false, &dev)) return false;
  SystemAbility ability = {};
  int ret = SDK_Cmd_Impl(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, &ability);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_SYSTEM_ABILITY_PARAM_GET Error, ERRCODE: %d", ret);
    return false;
  }
  // An identity of sixteen F's is passed on as stored; any other goes through DecompositionUid.
  // Its return value is not used, only the text it leaves in out.
  if (std::strcmp(dev.uid, "FFFFFFFFFFFFFFFF") == 0) {
    factory::text_put(c.reply.identity, dev.uid);
  } else {
    char out[64] = {};
    DecompositionUid(0, dev.uid, out);
    out[sizeof out - 1] = '\0';
    factory::text_put(c.reply.identity, out);
  }
  camera_isp_param isp = {};
  // Unlike the device and ability reads, a failure here does not stop the answer: the firmware
  // field keeps its previous text.
  ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_PARAM_GET, &isp);
  if (ret == 0) {
    isp.sensor_name[sizeof isp.sensor_name - 1] = '\0';
    // Software "1.0" and sensor "abc" give "1.0_abc"; text_put cuts the result to 39 characters.
    std::string text = std::string(dev.software) + "_" + isp.sensor_name;
    factory::text_put(c.reply.firmware, text.c_str());
  } else {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_ISP_PARAM_GET Error, ERRCODE: %d", ret);
  }
  // With both_macs false, the wired path leaves the wireless MAC as an earlier fill set it.
  discovery_fill_network(c, false, true);
  return true;
}

}  // namespace

// Reads at most 12 characters and stops at the terminator, so short text is padded with zero
// bytes: "0A1b" gives 0A 1B 00 00 00 00. A null text gives six zeros.
void facture_HexStrToMac(const char *text, unsigned char out[6]) {
  size_t len = text != nullptr ? strnlen(text, 12) : 0;
  for (size_t i = 0; i < 6; i++) {
    int hi = 2 * i < len ? hex_value(text[2 * i]) : 0;
    int lo = 2 * i + 1 < len ? hex_value(text[2 * i + 1]) : 0;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
}

// Reads the shared credentials without locking; facture_SearchDataHandle calls it with the
// context's mutex already held.
int facture_DisconverySetDeviceInfo(const DiscoveryPacket *request, DiscoveryPacket *) {
  const FactureSearchConf &conf = discovery_ctx().conf;
  bool ok = request != nullptr && same_field(request->username, conf.username, sizeof conf.username) &&
            same_field(request->userpwd, conf.userpwd, sizeof conf.userpwd);
  return ok ? 0 : -1;
}

int facture_SearchDataHandle(int, const void *datagram, int length) {
  if (datagram == nullptr || (length != DISCOVERY_PACKET_LEN && length != DISCOVERY_SHORT_LEN)) return 1;
  // A short request carries only the code and text (4 + 24 = 28 bytes). Zeroing first makes all
  // later fields read as empty, and copying avoids any alignment demand on the datagram buffer.
  DiscoveryPacket request = {};
  std::memcpy(&request, datagram, static_cast<size_t>(length));
  DiscoveryContext &c = discovery_ctx();
  // Held through the send, because discovery_send_reply reads the reply, the interface name and
  // the socket from the context.
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.handler_installed) return 1;
  if (is_request(request, DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET)) {
    if (!refresh_for_get(c)) return 0;
  } else if (is_request(request, DISCOVERY_CODE_SET_INFO, DISCOVERY_TEXT_SET_INFO)) {
    LOG_D(">>>>>>>>> Broadcast seting param ...\n");
    if (facture_DisconverySetDeviceInfo(&request, &c.reply) == 0) {
      c.reply.code = DISCOVERY_CODE_SET_ACCEPTED;
      factory::text_put(c.reply.text, DISCOVERY_TEXT_SET_ACCEPTED);
    } else {
      LOG_E("Mac/username/pwd is wrong\n");
      c.reply.code = DISCOVERY_CODE_SET_REFUSED;
      factory::text_put(c.reply.text, DISCOVERY_TEXT_SET_REFUSED);
    }
  } else {
    // Discovery answers only what it recognises.
    return 1;
  }
  // Both kinds of answer get a fresh clock; a set-information answer otherwise carries the fields
  // left by init or the last get.
  discovery_fill_time(c.reply);
  discovery_send_reply(c);
  return 1;
}
