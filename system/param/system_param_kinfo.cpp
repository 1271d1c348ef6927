// JSON form of SystemParam. The keys of the file stand in the order of these
// tables, which is not the order of the fields in memory.
#include "system_param.h"

namespace {

// A one-member section still gets its own table, so it is stored as an object, such as
// "uart":{"enable":0}. A table carries no length of its own, so KINFO_END must stay its last
// entry.
const kinfo uart_kinfo[] = {KINFO_INT(SystemUartParam, enable, "enable"), KINFO_END};
const kinfo button_kinfo[] = {KINFO_INT(SystemButtonParam, enable, "enable"), KINFO_END};
const kinfo temp_kinfo[] = {KINFO_INT(SystemTempParam, enable, "enable"), KINFO_END};
const kinfo pir_kinfo[] = {KINFO_INT(SystemPirParam, enable, "enable"), KINFO_END};

// The built-in default is enable 0 and timeout 5.
const kinfo wdg_kinfo[] = {
    KINFO_INT(SystemWdgParam, enable, "enable"),
    KINFO_INT(SystemWdgParam, timeout, "timeout"),
    KINFO_END,
};

// The defaults put day_critical at 210 and night_critical at 100, with reflect_light_critical at
// 597. The members the defaults do not name (enable, mode, reflect_light_close_time,
// alarm_auto_close) start at 0.
const kinfo ircut_kinfo[] = {
    KINFO_INT(SystemIrcutParam, enable, "enable"),
    KINFO_INT(SystemIrcutParam, mode, "mode"),
    KINFO_INT(SystemIrcutParam, color_mode, "color_mode"),
    KINFO_INT(SystemIrcutParam, day_critical, "day_critical"),
    KINFO_INT(SystemIrcutParam, night_critical, "night_critical"),
    KINFO_INT(SystemIrcutParam, reflect_light_critical, "reflect_light_critical"),
    KINFO_INT(SystemIrcutParam, reflect_light_close_time, "reflect_light_close_time"),
    KINFO_INT(SystemIrcutParam, alarm_mode, "alarm_mode"),
    KINFO_INT(SystemIrcutParam, alarm_auto_close, "alarm_auto_close"),
    KINFO_INT(SystemIrcutParam, alarm_light_on_time, "alarm_light_on_time"),
    KINFO_INT(SystemIrcutParam, alarm_cooling_time, "alarm_cooling_time"),
    KINFO_END,
};

// These keys are read like the others, but system_param_init then rebuilds the section. hardware,
// software, modle_name and modle_type are replaced at every load; the file's uid, kernel, uboot
// and mac stay only when their boot-loader variable cannot be read.
const kinfo device_kinfo[] = {
    KINFO_STR(SystemDeviceInfo, uid, "uid"),
    KINFO_STR(SystemDeviceInfo, hardware, "hardware"),
    KINFO_STR(SystemDeviceInfo, software, "software"),
    KINFO_STR(SystemDeviceInfo, kernel, "kernel"),
    KINFO_STR(SystemDeviceInfo, uboot, "uboot"),
    KINFO_STR(SystemDeviceInfo, mac, "mac"),
    KINFO_STR(SystemDeviceInfo, modle_name, "modle_name"),
    KINFO_STR(SystemDeviceInfo, modle_type, "modle_type"),
    KINFO_END,
};

// system_param_ability_default clears and refills the section after each load, so a value edited
// in the file does not outlast system_param_init. The first two resolutions pack width into the
// high 16 bits and height into the low 16: 1920 x 1080 is written as 125830200. The entry kind has
// to match the field it describes, hence INT, U8 and ARR side by side; the arrays hold plain
// numbers and so name no sub-table.
const kinfo ability_kinfo[] = {
    KINFO_INT(SystemAbility, c_device_type, "c_device_type"),
    KINFO_INT(SystemAbility, un_resolution_0_flag, "un_resolution_0_flag"),
    KINFO_INT(SystemAbility, un_resolution_1_flag, "un_resolution_1_flag"),
    KINFO_INT(SystemAbility, un_resolution_2_flag, "un_resolution_2_flag"),
    KINFO_U8(SystemAbility, c_encrypted_ic_flag, "c_encrypted_ic_flag"),
    KINFO_U8(SystemAbility, c_pir_flag, "c_pir_flag"),
    KINFO_U8(SystemAbility, c_ptz_flag, "c_ptz_flag"),
    KINFO_U8(SystemAbility, c_mic_flag, "c_mic_flag"),
    KINFO_U8(SystemAbility, c_speaker_flag, "c_speaker_flag"),
    KINFO_U8(SystemAbility, c_sd_flag, "c_sd_flag"),
    KINFO_U8(SystemAbility, c_temperature_flag, "c_temperature_flag"),
    KINFO_U8(SystemAbility, c_timezone_flag, "c_timezone_flag"),
    KINFO_U8(SystemAbility, c_night_vison_flag, "c_night_vison_flag"),
    KINFO_U8(SystemAbility, c_ethernet_flag, "c_ethernet_flag"),
    KINFO_U8(SystemAbility, c_smart_connect_flag, "c_smart_connect_flag"),
    KINFO_U8(SystemAbility, c_motion_detection_flag, "c_motion_detection_flag"),
    KINFO_U8(SystemAbility, c_record_duration_flag, "c_record_duration_flag"),
    KINFO_U8(SystemAbility, c_light_flag, "c_light_flag"),
    KINFO_U8(SystemAbility, c_audio_alarm_detection_flag, "c_audio_alarm_detection_flag"),
    KINFO_U8(SystemAbility, c_align1, "c_align1"),
    KINFO_ARR(SystemAbility, reserver_default_off, "reserver_default_off", KINFO_TYPE_U8, nullptr),
    KINFO_ARR(SystemAbility, reserver_default_on, "reserver_default_on", KINFO_TYPE_U8, nullptr),
    KINFO_END,
};

// port has the 16-bit kind, unlike the INT entries beside it; its default is 123, and refresh_time
// starts at 300.
const kinfo ntp_kinfo[] = {
    KINFO_INT(SystemNtpParam, enable, "enable"),
    KINFO_INT(SystemNtpParam, refresh_time, "refresh_time"),
    KINFO_STR(SystemNtpParam, server, "server"),
    KINFO_U16(SystemNtpParam, port, "port"),
    KINFO_END,
};

// zone is in seconds east of UTC, so 28800 is UTC+8. Parsing brings in whatever number the file
// holds; system_param_bound then puts a zone outside the limits back to 0. ntp_kinfo must be
// defined above, because this table points to it.
const kinfo time_kinfo[] = {
    KINFO_INT(SystemNtpConf, zone, "zone"),
    KINFO_OBJ(SystemNtpConf, ntp, "ntp", ntp_kinfo),
    KINFO_END,
};

// After a load, system_param_bound checks speed and the total and each steps against the motor's
// limits. h_cur_pos and v_cur_pos are the position that ptz_gpio_position records, kept here so
// that the self check can return to it after a restart.
const kinfo ptz_kinfo[] = {
    KINFO_INT(SystemPtzParam, enable, "enable"),
    KINFO_INT(SystemPtzParam, speed, "speed"),
    KINFO_INT(SystemPtzParam, h_total_step, "h_total_step"),
    KINFO_INT(SystemPtzParam, v_total_step, "v_total_step"),
    KINFO_INT(SystemPtzParam, h_center_step, "h_center_step"),
    KINFO_INT(SystemPtzParam, v_center_step, "v_center_step"),
    KINFO_INT(SystemPtzParam, h_each_step, "h_each_step"),
    KINFO_INT(SystemPtzParam, v_each_step, "v_each_step"),
    KINFO_INT(SystemPtzParam, h_cur_pos, "h_cur_pos"),
    KINFO_INT(SystemPtzParam, v_cur_pos, "v_cur_pos"),
    KINFO_INT(SystemPtzParam, tracke_direction, "tracke_direction"),
    KINFO_INT(SystemPtzParam, tracke_reset_time, "tracke_reset_time"),
    KINFO_INT(SystemPtzParam, tracke_reset, "tracke_reset"),
    KINFO_END,
};

// plevel, wlevel and wt take their defaults from the build info, the rest from constants, such as
// 102400 for max_size.
const kinfo log_kinfo[] = {
    KINFO_INT(SystemLogParam, enable, "enable"),
    KINFO_INT(SystemLogParam, plevel, "plevel"),
    KINFO_INT(SystemLogParam, wlevel, "wlevel"),
    KINFO_INT(SystemLogParam, max_size, "max_size"),
    KINFO_INT(SystemLogParam, wt, "wt"),
    KINFO_STR(SystemLogParam, file, "file"),
    KINFO_END,
};

const kinfo tfcard_kinfo[] = {
    KINFO_INT(SystemTfcardParam, enable, "enable"),
    KINFO_STR(SystemTfcardParam, tfcard_path, "tfcard_path"),
    KINFO_END,
};

// Unlike the ability section, this one is not rebuilt after the load, so the values read from the
// file stand; the defaults are all 0.
const kinfo ability_ex_kinfo[] = {
    KINFO_INT(SystemAbilityEx, button, "button"),
    KINFO_INT(SystemAbilityEx, ircut, "ircut"),
    KINFO_INT(SystemAbilityEx, ptz, "ptz"),
    KINFO_INT(SystemAbilityEx, ntp, "ntp"),
    KINFO_INT(SystemAbilityEx, temp, "temp"),
    KINFO_INT(SystemAbilityEx, tfcard, "tfcard"),
    KINFO_INT(SystemAbilityEx, wdg, "wdg"),
    KINFO_INT(SystemAbilityEx, pir, "pir"),
    KINFO_END,
};

}  // namespace

// One table serves both ways: system_param_init parses with it and system_param_save writes with
// it, so a renamed key no longer matches files already saved. The extern declaration in the header
// gives this const array external linkage; without it the array would be private to this source.
const kinfo system_param_kinfo[] = {
    KINFO_OBJ(SystemParam, wdg, "wdg", wdg_kinfo),
    KINFO_OBJ(SystemParam, ircut, "ircut", ircut_kinfo),
    KINFO_OBJ(SystemParam, button, "button", button_kinfo),
    KINFO_OBJ(SystemParam, device, "device", device_kinfo),
    KINFO_OBJ(SystemParam, ability, "ability", ability_kinfo),
    KINFO_OBJ(SystemParam, time, "time", time_kinfo),
    KINFO_OBJ(SystemParam, uart, "uart", uart_kinfo),
    KINFO_OBJ(SystemParam, ptz, "ptz", ptz_kinfo),
    KINFO_OBJ(SystemParam, log, "log", log_kinfo),
    KINFO_OBJ(SystemParam, tfcard, "tfcard", tfcard_kinfo),
    KINFO_OBJ(SystemParam, temp, "temp", temp_kinfo),
    KINFO_OBJ(SystemParam, pir, "pir", pir_kinfo),
    KINFO_OBJ(SystemParam, ability_ex, "ability_ex", ability_ex_kinfo),
    KINFO_END,
};
