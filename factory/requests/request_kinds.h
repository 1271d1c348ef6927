#pragma once
// The shapes most test requests share, and the handlers of each group.
#include "request_reply.h"
#include "tlib_ops.h"

namespace factory_requests {

using SetSlot = TlibSetOp TlibOps::*;
using SessionSlot = TlibSessionOp TlibOps::*;
using GetSlot = TlibGetOp TlibOps::*;

enum class Need { kPresent, kNotEmpty };

// Hands the request item to a value slot; reply: code, "Ret". No reply when
// the item is missing (or empty, with Need::kNotEmpty).
int set_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, const char *item,
                Need need, SetSlot slot, const char *code);
// Runs a slot without arguments; reply: code, "Ret".
int plain_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, SessionSlot slot,
                  const char *code);
// Runs a text slot into a cleared buffer of size bytes; reply: code, then on
// success out_item with the text, then "Ret" (out_item null: the text is not
// sent).
int text_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, GetSlot slot, int size,
                 const char *code, const char *out_item);

#define FACTURE_REQUEST(name) int name(TlibSession *session, ProtoMsg *msg, const char *client, int client_length)

// requests_settings.cpp
FACTURE_REQUEST(req_rtc_test);           // 2004
FACTURE_REQUEST(req_night_vision);       // 2012
FACTURE_REQUEST(req_wifi_throughput);    // 2020
FACTURE_REQUEST(req_stop_intercom);      // 2998
FACTURE_REQUEST(req_play_yelp);          // 3003
FACTURE_REQUEST(req_stop_play_yelp);     // 3007
FACTURE_REQUEST(req_cur_temp_hum);       // 3202
FACTURE_REQUEST(req_time_zone);          // 4014
FACTURE_REQUEST(req_media_format);       // 4022
FACTURE_REQUEST(req_set_light);          // 5029
FACTURE_REQUEST(req_set_dns_name);       // 5040
FACTURE_REQUEST(req_get_dns_name);       // 5042
FACTURE_REQUEST(req_reset);              // 5045
FACTURE_REQUEST(req_app_set_ap_info);    // 5047
FACTURE_REQUEST(req_set_ap_info);        // 5055
// requests_identity.cpp
FACTURE_REQUEST(req_write_id);           // 2008
FACTURE_REQUEST(req_write_line_mac);     // 2010
FACTURE_REQUEST(req_write_wireless_mac); // 2016
// requests_info.cpp
FACTURE_REQUEST(req_device_info);        // 4016
FACTURE_REQUEST(req_media_space);        // 4036
FACTURE_REQUEST(req_wifi_scan_get);      // 5008
FACTURE_REQUEST(req_wifi_scan_set);      // 5010
FACTURE_REQUEST(req_ability);            // 5021
FACTURE_REQUEST(req_test_4g);            // 5063
// requests_audio.cpp
FACTURE_REQUEST(req_intercom_data);      // 3000
FACTURE_REQUEST(req_intercom);           // 3001
// adc_report.cpp
FACTURE_REQUEST(req_start_adc);          // 2014
FACTURE_REQUEST(req_stop_adc);           // 2018

}  // namespace factory_requests
