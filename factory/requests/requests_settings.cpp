// Requests that set one value or run one action: clock, zone, night vision,
// light, names, sounds, card format, reset.
#include "request_kinds.h"
#include "utils_log.h"

namespace factory_requests {

// Room of the text slots' buffers.
constexpr int kThroughputText = 1024;
// Characters offered to the slot; text_request allocates one more for the terminator.
constexpr int kTempText = 8;
constexpr int kDnsNameText = 64;

// A missing or empty "time" ends in set_request before the slot runs, so the tool gets no reply at
// all. "Ret" "0" therefore means that OnSetTime itself refused the value.
FACTURE_REQUEST(req_rtc_test) {
  return set_request(session, msg, client, client_length, "time", Need::kNotEmpty, &TlibOps::OnSetTime, "2005");
}

FACTURE_REQUEST(req_night_vision) {
  return set_request(session, msg, client, client_length, "Night", Need::kNotEmpty, &TlibOps::OnSetNightVision,
                     "2013");
}

// The slot still needs a buffer to write its text into, but the null item name keeps that text out
// of the reply, which carries just the code and "Ret".
FACTURE_REQUEST(req_wifi_throughput) {
  return text_request(session, msg, client, client_length, &TlibOps::OnWifiThroughput, kThroughputText, "2021",
                      nullptr);
}

FACTURE_REQUEST(req_stop_intercom) {
  return text_request(session, msg, client, client_length, &TlibOps::OnWifiThroughput, kThroughputText, "2999",
                      nullptr);
}

FACTURE_REQUEST(req_play_yelp) {
  return plain_request(session, msg, client, client_length, &TlibOps::OnStartPlayYelp, "3004");
}

FACTURE_REQUEST(req_stop_play_yelp) {
  return plain_request(session, msg, client, client_length, &TlibOps::OnStopPlayYelp, "3008");
}

// When the slot fails, "TaRHValue" is left out and only the code and "Ret" "0" are sent.
FACTURE_REQUEST(req_cur_temp_hum) {
  return text_request(session, msg, client, client_length, &TlibOps::OnGetCurTempHum, kTempText, "3203",
                      "TaRHValue");
}

FACTURE_REQUEST(req_time_zone) {
  return set_request(session, msg, client, client_length, "TimeZone", Need::kNotEmpty, &TlibOps::OnSetTimeZone,
                     "4015");
}

FACTURE_REQUEST(req_media_format) {
  return plain_request(session, msg, client, client_length, &TlibOps::OnFormatTfCard, "4023");
}

// Follows the same steps as set_request with Need::kNotEmpty, written out so that the slot's
// result can be logged before the reply is built.
FACTURE_REQUEST(req_set_light) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnSetLightState == nullptr) return 0;
  const Item value = request_item(msg, "switch");
  if (value.empty()) return 0;
  const bool ok = ops->OnSetLightState(session, value.value, value.length) != 0;
  LOG_W("OnSetLightState ret = %s", ok ? "1" : "0");
  return Reply(msg, client, client_length).add("Command_Param", "5030").ret(ok).written();
}

// With Need::kPresent an empty name reaches the slot with length 0; only a missing item is
// dropped.
FACTURE_REQUEST(req_set_dns_name) {
  return set_request(session, msg, client, client_length, "dns_name", Need::kPresent, &TlibOps::OnSetDnsName,
                     "5041");
}

FACTURE_REQUEST(req_get_dns_name) {
  return text_request(session, msg, client, client_length, &TlibOps::OnGetDnsName, kDnsNameText, "5043",
                      "dns_name");
}

// The reply is built after OnReset returns and sent later still by the dispatcher, so a slot that
// did not return would leave the tool without an answer.
FACTURE_REQUEST(req_reset) { return plain_request(session, msg, client, client_length, &TlibOps::OnReset, "5046"); }

FACTURE_REQUEST(req_app_set_ap_info) {
  return set_request(session, msg, client, client_length, "ApInfo", Need::kNotEmpty, &TlibOps::OnSetAPInfo, "5048");
}

// Shares its slot with req_app_set_ap_info. The slot gets only the value, not the name of the item
// it came from, so it isn't told which of the two requests is being served.
FACTURE_REQUEST(req_set_ap_info) {
  return set_request(session, msg, client, client_length, "SSID", Need::kNotEmpty, &TlibOps::OnSetAPInfo, "5056");
}

}  // namespace factory_requests
