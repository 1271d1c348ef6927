// The modem's command table: one AT command per query or action, each with
// its parse rule, and the conversions of their results.
#include <cstdio>
#include <cstring>
#include <string>

#include "lte_module.h"
#include "prog_run.h"
#include "utils_log.h"

namespace {

// Sends a command of the table; its reply in reply. 0 or -1.
int at(const char *cmd, char *reply) {
  // A closed port is -1 here, which Net4GModuleSendRcvData refuses before it sends anything.
  return Net4GModuleSendRcvData(g_4g_param.tty, cmd, reply, static_cast<int>(std::strlen(cmd)));
}

// The search for "OK" is needed because the link also returns 0 for a reply that went quiet
// without a final result line.
bool replied_ok(const char *cmd) {
  char reply[LTE_REPLY_SIZE];
  return at(cmd, reply) == 0 && std::strstr(reply, "OK") != nullptr;
}

// Copies count characters that begin skip characters after the marker, when
// the reply holds them all.
int fixed_field(const char *cmd, const char *marker, size_t skip, size_t count, char *out, size_t size) {
  char reply[LTE_REPLY_SIZE];
  // The size must exceed count to leave room for the terminating NUL.
  if (out == nullptr || size <= count || at(cmd, reply) != 0) return -1;
  const char *p = std::strstr(reply, marker);
  if (p == nullptr || strnlen(p, skip + count) < skip + count) return -1;
  std::memcpy(out, p + skip, count);
  out[count] = '\0';
  return 0;
}

// size must be at least 1, since size - 1 would wrap at 0; longer text is cut to fit.
void copy_out(const char *text, char *out, size_t size) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

struct OperatorName {
  const char *name;
  const char *code_text;
  int code;
};

// In the order they are looked for.
constexpr OperatorName kOperators[] = {
    {"MOBILE", "46002", 1},     {"UNICOM", "46006", 2},       {"TELECOM", "46005", 3},
    {"CHN-CT", "46005", 3},     {"CHN-UNICOM", "46006", 2},   {"CHINA MOBILE", "46002", 1},
};

}  // namespace

int lte_csq_dbm(int n) {
  // Index 20, for example, gives 2 * 20 - 113 = -73 dBm.
  if (n >= 0 && n <= 31) return 2 * n - 113;
  // The extended range of the index: -116 dBm at 100 up to -25 dBm at 191.
  if (n >= 100 && n <= 191) return n - 216;
  // Both ranges end below -1 (at -51 and -25 dBm), so -1 cannot be mistaken for a reading.
  return -1;
}

int lte_operator_of(const char *reply, char *out) {
  if (reply == nullptr || out == nullptr) return 0;
  // The first name found anywhere in the reply decides: "CHN-UNICOM" already matches at "UNICOM",
  // with the same code 2.
  for (const OperatorName &op : kOperators) {
    if (std::strstr(reply, op.name) != nullptr) {
      copy_out(op.code_text, out, 32);
      return op.code;
    }
  }
  return 0;
}

int Net4GModuleGetStatus() { return replied_ok("AT\r") ? 0 : -1; }

// Success also makes the link clear its echo flag, so later replies are read from their start
// instead of from the echo.
int Net4GModuleCancleinfo() {
  if (replied_ok("ATE0\r")) return 0;
  LOG_W("Net4GModuleCancleinfo failure!");
  return -1;
}

int Net4GModuleGetSignalQuality() {
  char reply[LTE_REPLY_SIZE];
  if (at("AT+CSQ\r", reply) != 0) return -1;
  const char *p = std::strstr(reply, "+CSQ");
  int n = 0;
  if (p == nullptr || std::sscanf(p, "+CSQ: %d,%*s", &n) < 1) return -1;
  return lte_csq_dbm(n);
}

int Net4GModuleGetLteSignal(int *rssi, int *rsrp, int *sinr, int *rsrq) {
  char reply[LTE_REPLY_SIZE];
  if (rssi == nullptr || rsrp == nullptr || sinr == nullptr || rsrq == nullptr) return -1;
  if (at("AT+QCSQ\r", reply) != 0) return -1;
  const char *p = std::strstr(reply, "+QCSQ: \"LTE\"");
  if (p == nullptr) return -1;
  // The first conversion skips the quoted mode up to its comma. With fewer than four numbers some
  // outputs may already be written, so they count only on 0.
  return std::sscanf(p, "%*[^,],%d,%d,%d,%d%*s", rssi, rsrp, sinr, rsrq) == 4 ? 0 : -1;
}

int Net4GModuleGetCellInfo(char *cellid, size_t size) {
  char reply[LTE_REPLY_SIZE];
  if (cellid == nullptr || size == 0 || at("AT+QCELL?\r", reply) != 0) return -1;
  const char *p = std::strstr(reply, "+QCELL");
  // Steps past five commas to the sixth field; a reply with fewer leaves p null and fails below.
  for (int i = 0; i < 5 && p != nullptr; i++) {
    p = std::strchr(p, ',');
    if (p != nullptr) p++;
  }
  char text[32] = {};
  if (p == nullptr || std::sscanf(p, "%31[^,],%*s", text) < 1) return -1;
  copy_out(text, cellid, size);
  return 0;
}

// Seven skips "QCCID" and ": ". Echo must be off by now, or the marker would match the echoed
// command first.
int Net4GModuleGetIccid(char *iccid, size_t size) { return fixed_field("AT+QCCID\r", "QCCID", 7, 20, iccid, size); }

// The serial number comes without a prefix, so the marker is found in the echo: "CGSN" plus
// "\r\r\n" makes seven. This query must therefore run before ATE0, as Loop::run does.
int Net4GModuleGetIMEI(char *imei, size_t size) { return fixed_field("AT+CGSN\r", "CGSN", 7, 15, imei, size); }

int Net4GModuleGetCnum(char *cnum, size_t size) {
  char reply[LTE_REPLY_SIZE];
  if (cnum == nullptr || size == 0 || at("AT+CNUM\r", reply) != 0) return -1;
  const char *p = std::strstr(reply, "CNUM");
  char text[32] = {};
  // Takes the quoted text after the first comma; an empty number matches nothing and returns -1,
  // so the caller keeps its stored one.
  if (p == nullptr || std::sscanf(p, "%*[^,],\"%31[^\"]", text) != 1) return -1;
  copy_out(text, cnum, size);
  return 0;
}

int Net4GModuleGetSimStatus(char *operator_text) {
  char reply[LTE_REPLY_SIZE];
  if (at("AT+CPIN?\r", reply) != 0 || std::strstr(reply, "READY") == nullptr) {
    g_4g_param.operator_code = 0;
    return -1;
  }
  // The SIM is ready even if the operator query fails; code 0 then makes Net4GModuleActivateScenes
  // send no APN.
  if (at("AT+COPS?\r", reply) != 0) {
    g_4g_param.operator_code = 0;
    return 0;
  }
  g_4g_param.operator_code = lte_operator_of(reply, operator_text);
  return 0;
}

int Net4GModuleGetNetType() {
  char reply[LTE_REPLY_SIZE];
  if (at("AT+QNWINFO\r", reply) != 0 || std::strstr(reply, "+QNWINFO:") == nullptr) {
    LOG_W("Net4GModuleGetNetType failure!");
    return -1;
  }
  g_4g_param.net_type = std::strstr(reply, "LTE") != nullptr ? 1 : 2;
  LOG_I("Net4GModuleGetNetType is %d", g_4g_param.net_type.load());
  return 0;
}

int Net4GModuleGetNetStatus() {
  // Relies on Net4GModuleGetNetType having run before; until then net_type is 0 and the CREG query
  // is used.
  const bool lte = g_4g_param.net_type == 1;
  char reply[LTE_REPLY_SIZE];
  if (at(lte ? "AT+CGREG?\r" : "AT+CREG?\r", reply) != 0) return 0;
  const char *p = std::strstr(reply, lte ? "+CGREG:" : "+CREG:");
  if (p == nullptr) return 0;
  const char *comma = std::strchr(p, ',');
  if (comma == nullptr) return 0;
  // The digit after the comma is the registration state: 1 is the home network, 5 roaming, so
  // "+CREG: 0,5" returns 1.
  return comma[1] == '1' || comma[1] == '5' ? 1 : 2;
}

int Net4GModuleActivateScenes() {
  // The APN in typographic quotation marks, as the modem's firmware takes it.
  const char *cmd = nullptr;
  switch (g_4g_param.operator_code) {
    case 1:
      cmd = "AT+QICSGP=1,1,\u201cCMNET\u201d\r";
      break;
    case 2:
      cmd = "AT+QICSGP=1,1,\u201cUNINET\u201d\r";
      break;
    case 3:
      cmd = "AT+QICSGP=1,1,\u201cCTNET\u201d\r";
      break;
    default:
      return 0;
  }
  char reply[LTE_REPLY_SIZE];
  return at(cmd, reply);
}

int Net4GModuleDialLTE(const char *ifname) {
  // reply_timeout_s compares this exact text to grant 150 seconds; a changed command would get
  // only 5.
  if (ifname == nullptr || !replied_ok("AT+QNETDEVCTL=1,1,1\r")) return -1;
  // One lease in the foreground; the interface name goes to the client as it
  // is, never through a shell.
  std::string output;
  const int rc = camd::prog_run({"udhcpc", "-fnq", "-i", ifname}, &output);
  // A negative result with some output is still judged by its text below.
  if (rc < 0 && output.empty()) {
    LOG_E("Fail to popen");
    return -1;
  }
  if (output.size() > 256) output.resize(256);
  return output.find("adding dns 192.168.43.1") != std::string::npos ? 0 : -1;
}

int Net4GModuleHangingUpLTE() { return replied_ok("AT+QNETDEVCTL=0,1,1\r") ? 0 : -1; }
