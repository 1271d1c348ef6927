#pragma once
// The system module's settings record `SystemParam` (kept in system.json) and its
// sections. Every sub-service of the system module gets a pointer to its own
// section and reads it live. Sizes and field order are fixed: the records are
// copied whole through the SDK command bus and bound field by field to JSON.
#include <cstddef>
#include <cstdint>

// Serial console flag (stored only).
struct SystemUartParam {
  uint32_t enable;
};

// Button service on/off.
struct SystemButtonParam {
  uint32_t enable;
};

// Hardware watchdog.
struct SystemWdgParam {
  uint32_t enable;
  uint32_t timeout;  // seconds
};

// Temperature service flag (stored only).
struct SystemTempParam {
  uint32_t enable;
};

// Day/night (IR-cut) settings.
struct SystemIrcutParam {
  uint32_t enable;
  uint32_t mode;        // 1 forced day, 2 forced night, other: automatic
  uint32_t color_mode;  // 0 infrared with alarm light, 1 infrared, 2 full colour
  uint32_t day_critical;
  uint32_t night_critical;
  uint32_t reflect_light_critical;
  uint32_t alarm_mode;  // mask of alarm event types that turn the alarm light on
  uint32_t alarm_auto_close;
  uint32_t alarm_light_on_time;       // seconds
  uint32_t alarm_cooling_time;        // seconds
  uint32_t reflect_light_close_time;  // seconds, 0 = release in the morning
};

// The board's capabilities as last synchronised from `system_capset`.
struct SystemAbilityEx {
  uint32_t button;
  uint32_t ircut;
  uint32_t ptz;
  uint32_t ntp;
  uint32_t temp;
  uint32_t tfcard;
  uint32_t wdg;
  uint32_t pir;
};

// Pan/tilt settings and the current position in steps.
struct SystemPtzParam {
  uint32_t enable;
  uint32_t speed;
  uint32_t h_total_step;
  uint32_t v_total_step;
  uint32_t h_center_step;
  uint32_t v_center_step;
  uint32_t h_each_step;
  uint32_t v_each_step;
  uint32_t h_cur_pos;
  uint32_t v_cur_pos;
  uint32_t tracke_direction;  // bit 0 horizontal, bit 1 vertical moves allowed
  uint32_t tracke_reset_time;  // ms
  uint32_t tracke_reset;
};

// Logger set-up.
struct SystemLogParam {
  uint32_t enable;
  uint32_t plevel;    // console level
  uint32_t wlevel;    // file level
  uint32_t max_size;  // bytes
  uint32_t wt;        // write to the file
  char file[64];
};

struct SystemNtpParam {
  uint16_t port;
  uint32_t enable;
  uint32_t refresh_time;  // seconds
  char server[64];
};

// Time section: zone and NTP client.
struct SystemNtpConf {
  int32_t zone;  // seconds east of UTC
  SystemNtpParam ntp;
};

// The zones in use in the world, UTC-12 to UTC+14, in seconds east of UTC:
// what every way in (the settings file, the setting command, the factory
// tool) takes.
inline constexpr int32_t SYSTEM_ZONE_MIN = -12 * 3600;
inline constexpr int32_t SYSTEM_ZONE_MAX = 14 * 3600;
constexpr bool system_zone_ok(int64_t zone) { return zone >= SYSTEM_ZONE_MIN && zone <= SYSTEM_ZONE_MAX; }

// Device abilities reported to the factory tool.
struct SystemAbility {
  uint32_t c_device_type;
  uint32_t un_resolution_0_flag;  // width << 16 | height
  uint32_t un_resolution_1_flag;
  uint32_t un_resolution_2_flag;
  uint8_t c_encrypted_ic_flag;
  uint8_t c_pir_flag;
  uint8_t c_ptz_flag;
  uint8_t c_mic_flag;
  uint8_t c_speaker_flag;
  uint8_t c_sd_flag;
  uint8_t c_temperature_flag;
  uint8_t c_timezone_flag;
  uint8_t c_night_vison_flag;
  uint8_t c_ethernet_flag;
  uint8_t c_smart_connect_flag;
  uint8_t c_motion_detection_flag;
  uint8_t c_record_duration_flag;
  uint8_t c_light_flag;
  uint8_t c_audio_alarm_detection_flag;
  uint8_t c_align1;
  uint8_t reserver_default_off[32];
  uint8_t reserver_default_on[32];
};

// TF card.
struct SystemTfcardParam {
  uint32_t enable;
  char tfcard_path[128];  // mount point of the card
};

// Device identity.
struct SystemDeviceInfo {
  char hardware[64];
  char software[64];
  char kernel[64];
  char uboot[64];
  char mac[64];
  char modle_name[64];
  char modle_type[64];
  char uid[256];
};

// PIR service on/off.
struct SystemPirParam {
  uint32_t enable;
};

struct SystemParam {
  SystemUartParam uart;
  SystemButtonParam button;
  SystemWdgParam wdg;
  SystemTempParam temp;
  SystemIrcutParam ircut;
  SystemAbilityEx ability_ex;
  SystemPtzParam ptz;
  SystemLogParam log;
  SystemNtpConf time;
  SystemAbility ability;
  SystemTfcardParam tfcard;
  SystemDeviceInfo device;
  SystemPirParam pir;
};

// The build identity of the device, made once at INIT from the start-up record;
// the parameter store keeps a copy for its defaults.
struct SystemBuildInfo {
  int32_t wt;
  int32_t wlog_level;
  int32_t plog_level;
  char dev_type[64];  // "E_801": version prefix and customer version
  char model_id[64];
  char version[64];   // "051" and the application version
  char hardware[64];
};

static_assert(sizeof(SystemIrcutParam) == 44);
static_assert(sizeof(SystemAbilityEx) == 32);
static_assert(sizeof(SystemPtzParam) == 52);
static_assert(sizeof(SystemLogParam) == 84);
static_assert(sizeof(SystemNtpConf) == 80);
static_assert(offsetof(SystemNtpConf, ntp) == 4);
static_assert(offsetof(SystemNtpParam, enable) == 4);
static_assert(sizeof(SystemAbility) == 96);
static_assert(offsetof(SystemAbility, reserver_default_off) == 32);
static_assert(sizeof(SystemTfcardParam) == 132);
static_assert(sizeof(SystemDeviceInfo) == 704);
static_assert(offsetof(SystemDeviceInfo, uid) == 448);
static_assert(sizeof(SystemParam) == 1248);
static_assert(offsetof(SystemParam, ircut) == 20);
static_assert(offsetof(SystemParam, log) == 148);
static_assert(offsetof(SystemParam, time) == 232);
static_assert(offsetof(SystemParam, device) == 540);
static_assert(offsetof(SystemParam, pir) == 1244);
static_assert(sizeof(SystemBuildInfo) == 268);
