// The test requests by sub-command.
#include "request_kinds.h"

namespace {

using namespace factory_requests;

// Pairs each sub-command number with its handler. The numbers have wide gaps, so rows are searched
// rather than indexed, and their order does not affect the result as long as no number appears
// twice; with a duplicate, the earlier row would win. Rows 2014 and 2018 belong together: the
// first starts the ADC report thread and the second stops it.
const struct {
  int sub_command;
  FactureRequestHandler handler;
} kRequests[] = {
    {2004, req_rtc_test},           // COMMAND_PARAM_TRANSMIT_PROTOCOL_RTC_TEST_REQ
    {2008, req_write_id},           // COMMAND_PARAM_TRANSMIT_SYSTEM_WRITE_ID_REQ
    {2010, req_write_line_mac},     // COMMAND_PARAM_TRANSMIT_SYSTEM_WRITE_LINE_MAC_REQ
    {2012, req_night_vision},       // COMMAND_PARAM_TRANSMIT_SYSTEM_OPEN_NIGHT_VISION_REQ
    {2014, req_start_adc},          // COMMAND_PARAM_TRANSMIT_SYSTEM_START_GET_ADC_REQ
    {2016, req_write_wireless_mac}, // COMMAND_PARAM_TRANSMIT_SYSTEM_WRITE_WIRELESS_MAC_REQ
    {2018, req_stop_adc},           // COMMAND_PARAM_TRANSMIT_SYSTEM_STOP_GET_ADC_REQ
    {2020, req_wifi_throughput},    // COMMAND_PARAM_TRANSMIT_SYSTEM_WIFI_THROUGHPUT_REQ
    {2998, req_stop_intercom},      // COMMAND_PARAM_TRANSMIT_SYSTEM_STOP_INTERCOM_REQ
    {3000, req_intercom_data},      // COMMAND_PARAM_TRANSMIT_PROTOCOL_INTERCOM_DATA
    {3001, req_intercom},           // COMMAND_PARAM_TRANSMIT_PROTOCOL_INTERCOM
    {3003, req_play_yelp},          // COMMAND_PARAM_TRANSMIT_PROTOCOL_PLAY_YELP
    {3007, req_stop_play_yelp},     // COMMAND_PARAM_TRANSMIT_PROTOCOL_STOP_PLAY_YELP_REQ
    {3202, req_cur_temp_hum},       // COMMAND_PARAM_TRANSMIT_SYSTEM_GET_CUR_TEMP_HUM_REQ
    {4014, req_time_zone},          // COMMAND_PARAM_TRANSMIT_SYSTEM_TIME_ZONE_REQ
    {4016, req_device_info},        // COMMAND_PARAM_TRANSMIT_SYSTEM_DEVICE_INFO_REQ
    {4022, req_media_format},       // COMMAND_PARAM_TRANSMIT_SYSTEM_MEDIA_FMT_REQ
    {4036, req_media_space},        // COMMAND_PARAM_TRANSMIT_SYSTEM_MEDIA_SPACE_REQ
    {5008, req_wifi_scan_get},      // COMMAND_PARAM_TRANSMIT_SYSTEM_WIFI_SCAN_GET_REQ
    {5010, req_wifi_scan_set},      // COMMAND_PARAM_TRANSMIT_SYSTEM_WIFI_SCAN_SET_REQ
    {5021, req_ability},            // COMMAND_PARAM_TRANSMIT_SYSTEM_ABILITY_REQ
    {5029, req_set_light},          // COMMAND_PARAM_TRANSMIT_SYSTEM_SET_LIGHT_REQ
    {5040, req_set_dns_name},       // COMMAND_PARAM_TRANSMIT_SYSTEM_SET_DNS_NAME_REQ
    {5042, req_get_dns_name},       // COMMAND_PARAM_TRANSMIT_SYSTEM_GET_DNS_NAME_REQ
    {5045, req_reset},              // COMMAND_PARAM_TRANSMIT_SYSTEM_RESET_REQ
    {5047, req_app_set_ap_info},    // COMMAND_PARAM_TRANSMIT_SYSTEM_APP_SET_AP_INFO_REQ
    {5055, req_set_ap_info},        // COMMAND_PARAM_TRANSMIT_SYSTEM_SET_AP_INFO_REQ
    {5063, req_test_4g},            // COMMAND_PARAM_TRANSMIT_SYSTEM_TEST_4G_REQ
};

}  // namespace

// Compares rows from the top, so 2018 returns req_stop_adc from the seventh row. The number 2015,
// which the ADC handlers put in their replies, has no row and gives null. The table is constant,
// so lookups need no lock. facture_requests_pending.cpp defines this same function, so a program
// can link only one of the two.
FactureRequestHandler facture_request_find(int sub_command) {
  for (const auto &r : kRequests)
    if (r.sub_command == sub_command) return r.handler;
  // Reached for a number without a row; the caller has to test for null before calling the result.
  return nullptr;
}
