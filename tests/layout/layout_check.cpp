// The layout of every record that crosses a boundary (the driver's ioctls,
// the frame rings' shared memory, command-bus arguments of fixed size, the
// parameter records), as the processor that runs this program lays it out:
// the size and alignment of each record and the offset of each field. Given a
// file of expected lines, it reports every line that differs and fails. One
// file (layout.expected) holds for the PC and for the camera, so a record whose
// layout depends on the machine (a pointer, a long, padding) shows here.
//
// Usage: layout_check [EXPECTED]   (prints the layout when no file is given)
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "alarm_event.h"
#include "app_param.h"
#include "camera_cmd.h"
#include "camera_param.h"
#include "capset.h"
#include "chunk_head.h"
#include "cpu_handle.h"
#include "ircut_handle.h"
#include "msg_code.h"
#include "omvex_msg.h"
#include "ptz_handle.h"
#include "sdk_gpio.h"
#include "shm_stream.h"
#include "shm_stream_param.h"
#include "start_param.h"
#include "system_cmd.h"
#include "system_param_types.h"
#include "vantrx_ioctl.h"

namespace {

std::vector<std::string> g_lines;

void add_record(const char *record, size_t size, size_t align) {
  g_lines.push_back(std::string(record) + " size " + std::to_string(size) + " align " + std::to_string(align));
}

void add_field(const char *record, const char *field, size_t offset) {
  g_lines.push_back(std::string(record) + "." + field + " " + std::to_string(offset));
}

// CAMD_LAYOUT(record, field, ...): one line for the record, one per field.
#define CAMD_PARENS ()
#define CAMD_EXPAND(...) CAMD_EXPAND3(CAMD_EXPAND3(CAMD_EXPAND3(CAMD_EXPAND3(__VA_ARGS__))))
#define CAMD_EXPAND3(...) CAMD_EXPAND2(CAMD_EXPAND2(CAMD_EXPAND2(CAMD_EXPAND2(__VA_ARGS__))))
#define CAMD_EXPAND2(...) CAMD_EXPAND1(CAMD_EXPAND1(CAMD_EXPAND1(CAMD_EXPAND1(__VA_ARGS__))))
#define CAMD_EXPAND1(...) __VA_ARGS__
#define CAMD_FOR_EACH_FIELD(record, ...) __VA_OPT__(CAMD_EXPAND(CAMD_FIELD_STEP(record, __VA_ARGS__)))
#define CAMD_FIELD_STEP(record, field, ...)            \
  add_field(#record, #field, offsetof(record, field)); \
  __VA_OPT__(CAMD_FIELD_AGAIN CAMD_PARENS(record, __VA_ARGS__))
#define CAMD_FIELD_AGAIN() CAMD_FIELD_STEP
#define CAMD_LAYOUT(record, ...)                          \
  do {                                                    \
    add_record(#record, sizeof(record), alignof(record)); \
    CAMD_FOR_EACH_FIELD(record, __VA_ARGS__)              \
  } while (0)

void collect() {
  // The driver's ioctl records.
  CAMD_LAYOUT(vantrx_reg_access, bank, addr, reserved, value, len, read_value);
  CAMD_LAYOUT(vantrx_tx_desc, timeout_ms, first_len, payload_len, need_ack, air_len, header_addr, first_addr,
              payload_addr, timed_out, ack_wait, header_byte, reserved, ack_history, done_history);
  CAMD_LAYOUT(vantrx_rx_desc, timeout_ms, length, buf_addr, timed_out, overrun);
  CAMD_LAYOUT(vantrx_ack_list, count, reserved, ack_history);
  CAMD_LAYOUT(vantrx_rx_times, ms);
  CAMD_LAYOUT(vantrx_dma_test, mode, length, data_addr);
  CAMD_LAYOUT(vantrx_gpio_levels, irq_level, passed, rst_level);
  // Frame rings (shared memory) and the frames they carry.
  CAMD_LAYOUT(shm_frame_info, type, is_key, frame_no, len, pts, time, fps, width, height, utc_ms, chn, reserved);
  CAMD_LAYOUT(shm_stream_user, id, index, data_offset, readers, callback);
  CAMD_LAYOUT(shm_stream_slot, offset, len, info);
  CAMD_LAYOUT(shm_stream_size, size, slots);
  CAMD_LAYOUT(shm_stream_param, ring);
  // The start-up record, app.json and the capability set.
  CAMD_LAYOUT(venc_capset, venc_type, width, height, framerate, bitrate, gop, minqp, maxqp);
  CAMD_LAYOUT(aenc_capset, aec, agc, anr, hpf, eq, aenc_type, sample_rate, input_mode, reserved);
  CAMD_LAYOUT(adec_capset, adec_type, sample_rate);
  CAMD_LAYOUT(osd_capset_point, x, y, reserved);
  CAMD_LAYOUT(osd_capset, osd_rmem, osd_mode, osd_point, snap_osd_point, logo_enable, logo_type, logo_point);
  CAMD_LAYOUT(ai_capset, personDet, motionDet, soundDet, personTrack, motionTrack, petbodyDet, vehicleDet, faceDet,
              lineDet, reserved);
  CAMD_LAYOUT(motion_capset_mode, rect_x, rect_y);
  CAMD_LAYOUT(motion_capset, mode);
  CAMD_LAYOUT(camera_capset, venc_capset, aenc_capset, adec_capset, osd_capset, ai_capset, motion_capset,
              shm_stream_param);
  CAMD_LAYOUT(log_capset, wt, wlog_level, plog_level);
  CAMD_LAYOUT(system_capset, ptz, ntp, ircut, button, temp, wdg, tfcard, pir, log_capset);
  CAMD_LAYOUT(network_capset, type, net_tools);
  CAMD_LAYOUT(capset, camera_capset, system_capset, network_capset);
  CAMD_LAYOUT(app_resolution_gear, width, height, osd_x, osd_y);
  CAMD_LAYOUT(app_br_mode_gear, bitrate, min_qp, max_qp, framerate);
  CAMD_LAYOUT(app_param, nvr_ip, masterId, slaveId, resolution_gear, br_mode_gear);
  CAMD_LAYOUT(main_led_param, enable, state);
  CAMD_LAYOUT(main_param, capset, app_param, led);
  CAMD_LAYOUT(app_dev_info, version_prefix, customer_version, model_id, app_version);
  CAMD_LAYOUT(app_start_param, dev_info, capset);
  CAMD_LAYOUT(SystemInitArg, system_capset, dev_info);
  // Bus arguments of the foundation.
  CAMD_LAYOUT(sdk_gpio_state, type, value);
  CAMD_LAYOUT(alarm_event, type, time, value);
  // The camera module's command records and camera.json.
  CAMD_LAYOUT(camera_venc_txt_pos, x, y, font);
  CAMD_LAYOUT(camera_venc_param, chn, type, rcmode, framerate, bitrate, gop, width, height, minqp, maxqp, time_x,
              time_y, reserved0, logo_x, logo_y, reserved1, text);
  CAMD_LAYOUT(camera_motion_param, enable, width, height, sensitivity, sustain, rect_x, rect_y, rect);
  CAMD_LAYOUT(camera_audio_detect_param, enable, sensitivity, voice_dB, sustain);
  CAMD_LAYOUT(camera_osd_item_param, enable, x, y);
  CAMD_LAYOUT(camera_osd_param, osd_mode, logo_type, time, logo);
  CAMD_LAYOUT(camera_osd_customer_param, chn, customer_txt);
  CAMD_LAYOUT(camera_osd_txt_pixel, chn, font, stream_width, stream_height, txt_width, txt_height, txt);
  CAMD_LAYOUT(camera_person_param, enable, width, height, sense, permcnt, sustain, invasion_enable, show_main, show_sub,
              show_color, invasion_area, perms);
  CAMD_LAYOUT(camera_ai_det_param, enable, width, height, sensitivity, sustain, show_main, show_sub, show_color);
  CAMD_LAYOUT(camera_ai_area_det_param, enable, width, height, sense, count, sustain, show_main, show_sub, show_color,
              areas);
  CAMD_LAYOUT(camera_isp_param, cubs_type, contrary, sensor_name);
  CAMD_LAYOUT(camera_venc_chn_value, chn, value);
  CAMD_LAYOUT(camera_venc_bitrate, chn, bitrate, max_bitrate);
  CAMD_LAYOUT(camera_adc_value, channel, value);
  CAMD_LAYOUT(camera_snap_file, reserved, path);
  CAMD_LAYOUT(camera_motion_area_info, time, count, cell);
  CAMD_LAYOUT(audio_detect_info, enable, sustain, sensitivity, voice_dB, reserved);
  CAMD_LAYOUT(camera_ability, motion_det, motion_track, person_det, person_track, sound_det, petbody_det, vehicle_det,
              face_det, line_det);
  CAMD_LAYOUT(adec_info, enable, channle, type, channles, bitrate, samplerate, volume);
  CAMD_LAYOUT(isp_info, sersor_cubs_type, sersor_i2c_addr, sensor_contrary, width, height, source_frame, flicker_mode,
              sensor_name, bin_path);
  CAMD_LAYOUT(aenc_info, enable, channle, type, mic_input, mic_mute, channles, bitrate, samplerate, volume, max_gain,
              aec, agc, anr);
  CAMD_LAYOUT(snap_info, enable, channle, width, height, path);
  CAMD_LAYOUT(venc_chn_info, enable, channle, type, sensorframe, mirror, flip, framerate, bitrate, profile, gop, width,
              height, cvbr, minqp, maxqp, nrvbs);
  CAMD_LAYOUT(venc_info, channles, osd_rmem, framerate, ntsc_pal, infos);
  CAMD_LAYOUT(osd_item, enable, layer, width, height, point_x, point_y, alpha_fg, alpha_bg, color_bg, color_fg,
              color_bd, color_dg, font, space);
  CAMD_LAYOUT(osd_txt_point, x, y, reserved);
  CAMD_LAYOUT(customer_txt, enable, font, point, txt);
  CAMD_LAYOUT(osd_customer, customer_txt);
  CAMD_LAYOUT(osd_info, enable, vchn, osd_mode, logo_type, font_library, time, logo, customer);
  CAMD_LAYOUT(det_point, x, y);
  CAMD_LAYOUT(det_area, pcnt, rect);
  CAMD_LAYOUT(vehicleDet_info, enable, sustain, group, channel, width, height, skip_num, sense, detdist, enable_move,
              show_main, show_sub, show_color, confidence);
  CAMD_LAYOUT(faceDet_info, enable, sustain, group, channel, width, height, skip_num, sense, detdist, switch_liveness,
              switch_face_pose, switch_face_blur, show_main, show_sub, show_color, confidence, faceLivenessScore);
  CAMD_LAYOUT(lineDet_info, enable, sustain, group, channel, width, height, is_skip, sense, linecnt, show_main,
              show_sub, show_color, lines);
  CAMD_LAYOUT(petbodyDet_info, enable, sustain, group, channel, width, height, skip_num, sense, detdist, enable_perm,
              enable_move, permcnt, show_main, show_sub, show_color, confidence, perms);
  CAMD_LAYOUT(invasion_point, point_id, point_x, point_y);
  CAMD_LAYOUT(personDet_info, enable, sustain, group, channel, width, height, ptime, skip_num, sense, detdist,
              enable_perm, enable_move, permcnt, show_main, show_sub, show_color, tracker_enable, invasion_enable,
              reserved, perms, invasion_area);
  CAMD_LAYOUT(motion_alarmmode, rect_x, rect_y);
  CAMD_LAYOUT(motion_min_pos, w, h);
  CAMD_LAYOUT(motion_rect, enable, x, y, w, h);
  CAMD_LAYOUT(motion_info, enable, group, channle, width, height, sensitivity, skipFrameCnt, sustain, tracker_enable,
              show, alarmmode, min_pos, rect);
  CAMD_LAYOUT(camera_param, audio_detect_info, camera_ability, adec_info, isp_info, aenc_info, snap_info, venc_info,
              osd_info, vehicleDet_info, faceDet_info, lineDet_info, petbodyDet_info, personDet_info, motion_info);
  // The system module's command records and system.json.
  CAMD_LAYOUT(SystemUartParam, enable);
  CAMD_LAYOUT(SystemButtonParam, enable);
  CAMD_LAYOUT(SystemWdgParam, enable, timeout);
  CAMD_LAYOUT(SystemTempParam, enable);
  CAMD_LAYOUT(SystemIrcutParam, enable, mode, color_mode, day_critical, night_critical, reflect_light_critical,
              alarm_mode, alarm_auto_close, alarm_light_on_time, alarm_cooling_time, reflect_light_close_time);
  CAMD_LAYOUT(SystemAbilityEx, button, ircut, ptz, ntp, temp, tfcard, wdg, pir);
  CAMD_LAYOUT(SystemPtzParam, enable, speed, h_total_step, v_total_step, h_center_step, v_center_step, h_each_step,
              v_each_step, h_cur_pos, v_cur_pos, tracke_direction, tracke_reset_time, tracke_reset);
  CAMD_LAYOUT(SystemLogParam, enable, plevel, wlevel, max_size, wt, file);
  CAMD_LAYOUT(SystemNtpParam, port, enable, refresh_time, server);
  CAMD_LAYOUT(SystemNtpConf, zone, ntp);
  CAMD_LAYOUT(SystemAbility, c_device_type, un_resolution_0_flag, un_resolution_1_flag, un_resolution_2_flag,
              c_encrypted_ic_flag, c_pir_flag, c_ptz_flag, c_mic_flag, c_speaker_flag, c_sd_flag, c_temperature_flag,
              c_timezone_flag, c_night_vison_flag, c_ethernet_flag, c_smart_connect_flag, c_motion_detection_flag,
              c_record_duration_flag, c_light_flag, c_audio_alarm_detection_flag, c_align1, reserver_default_off,
              reserver_default_on);
  CAMD_LAYOUT(SystemTfcardParam, enable, tfcard_path);
  CAMD_LAYOUT(SystemDeviceInfo, hardware, software, kernel, uboot, mac, modle_name, modle_type, uid);
  CAMD_LAYOUT(SystemPirParam, enable);
  CAMD_LAYOUT(SystemParam, uart, button, wdg, temp, ircut, ability_ex, ptz, log, time, ability, tfcard, device, pir);
  CAMD_LAYOUT(SystemBuildInfo, wt, wlog_level, plog_level, dev_type, model_id, version, hardware);
  CAMD_LAYOUT(SystemPtzPlace, h_cur_pos, v_cur_pos, h_total_step, v_total_step, h_center_step, v_center_step);
  CAMD_LAYOUT(SystemStorageInfo, total, used, free);
  CAMD_LAYOUT(SystemPtzCmd, type, reserved, dx, dy, tracking, capture_lost, step, preset_h, preset_v, track_mode);
  CAMD_LAYOUT(SystemIrcutConf, mode, color_mode, day_critical, night_critical, reflect_light_critical, alarm_mode,
              alarm_auto_close, alarm_light_on_time, alarm_cooling_time, reflect_light_close_time);
  CAMD_LAYOUT(SystemIrcutState, night, alarm_light, full_color);
  CAMD_LAYOUT(SystemMemInfo, totalram, freeram, sharedram, bufferram, totalswap, freeswap);
  // The recorder link's packet head, message code head, chunk head and short message.
  CAMD_LAYOUT(Omvex_msg_head_t, magic, version, sequence, size, type);
  CAMD_LAYOUT(msg_code_head_t, msg_code, fixed);
  CAMD_LAYOUT(rf_chunk_head_t, frame_seq, chunk_count, offset, length, crc);
  CAMD_LAYOUT(rf_smsg_frame_t, crc, data);
}

}  // namespace

int main(int argc, char **argv) {
  collect();
  if (argc < 2) {
    for (const std::string &line : g_lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "layout_check: cannot read %s\n", argv[1]);
    return 2;
  }
  // Lines are "name rest": a record ("name size S align A") or a field
  // ("record.field offset").
  auto name_of = [](const std::string &line) { return line.substr(0, line.find(' ')); };
  std::map<std::string, std::string> expected;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') expected[name_of(line)] = line;
  }
  int differences = 0;
  for (const std::string &line : g_lines) {
    auto it = expected.find(name_of(line));
    if (it == expected.end()) {
      std::printf("not expected: %s\n", line.c_str());
      ++differences;
      continue;
    }
    if (it->second != line) {
      std::printf("expected: %s\n    here: %s\n", it->second.c_str(), line.c_str());
      ++differences;
    }
    expected.erase(it);
  }
  for (const auto &[name, line] : expected) {
    std::printf("missing: %s\n", line.c_str());
    ++differences;
  }
  std::printf("%zu layout lines, %d differ from %s\n", g_lines.size(), differences, argv[1]);
  return differences == 0 ? 0 : 1;
}
