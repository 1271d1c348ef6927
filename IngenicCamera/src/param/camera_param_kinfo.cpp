// JSON binding of camera_param: one key-info table per sub-record.
#include "camera_param.h"
#include "kinfo.h"

namespace {

// Describes how the parameter record maps to JSON. Each table ties the members of one struct to
// their keys, and camera_param_kinfo at the end joins the tables into the tree that saving and
// loading hand to the JSON converter. A nested struct or an array of structs points to the table
// of its element, so inner tables are defined before the tables that use them. A member without an
// entry has no key and is not stored. Each table ends with KINFO_END, and all but the last are
// private to this file.
const kinfo audio_detect_kinfo[] = {
    KINFO_INT(audio_detect_info, enable, "enable"),
    KINFO_INT(audio_detect_info, sustain, "sustain"),
    KINFO_INT(audio_detect_info, sensitivity, "sensitivity"),
    KINFO_ARR(audio_detect_info, voice_dB, "voice_dB", KINFO_TYPE_INT, nullptr),
    KINFO_END,
};

// Entries name the member they bind, so unlike the positional default fill they do not rely on the
// declaration order of camera_ability.
const kinfo ability_kinfo[] = {
    KINFO_INT(camera_ability, motion_det, "motion_det"),
    KINFO_INT(camera_ability, motion_track, "motion_track"),
    KINFO_INT(camera_ability, person_det, "person_det"),
    KINFO_INT(camera_ability, person_track, "person_track"),
    KINFO_INT(camera_ability, sound_det, "sound_det"),
    KINFO_INT(camera_ability, petbody_det, "petbody_det"),
    KINFO_INT(camera_ability, vehicle_det, "vehicle_det"),
    KINFO_INT(camera_ability, face_det, "face_det"),
    KINFO_INT(camera_ability, line_det, "line_det"),
    KINFO_END,
};

// channle and channles are two separate members. Keys must keep these spellings, since a corrected
// key would no longer match the camera.json files already stored on devices.
const kinfo adec_kinfo[] = {
    KINFO_INT(adec_info, enable, "enable"),
    KINFO_INT(adec_info, channle, "channle"),
    KINFO_INT(adec_info, type, "type"),
    KINFO_INT(adec_info, channles, "channles"),
    KINFO_INT(adec_info, bitrate, "bitrate"),
    KINFO_INT(adec_info, samplerate, "samplerate"),
    KINFO_INT(adec_info, volume, "volume"),
    KINFO_END,
};

// sensor_name and bin_path are character arrays inside the record, 32 and 128 bytes with the
// terminator, so they are bound as strings and not as pointers.
const kinfo isp_kinfo[] = {
    KINFO_INT(isp_info, sersor_cubs_type, "sersor_cubs_type"),
    KINFO_INT(isp_info, sersor_i2c_addr, "sersor_i2c_addr"),
    KINFO_INT(isp_info, sensor_contrary, "sensor_contrary"),
    KINFO_INT(isp_info, width, "width"),
    KINFO_INT(isp_info, height, "height"),
    KINFO_INT(isp_info, source_frame, "source_frame"),
    KINFO_INT(isp_info, flicker_mode, "flicker_mode"),
    KINFO_STR(isp_info, sensor_name, "sensor_name"),
    KINFO_STR(isp_info, bin_path, "bin_path"),
    KINFO_END,
};

// type is stored as its number, for example 19 for G.711 A-law, so a changed numbering would give
// stored files another meaning.
const kinfo aenc_kinfo[] = {
    KINFO_INT(aenc_info, enable, "enable"),
    KINFO_INT(aenc_info, channle, "channle"),
    KINFO_INT(aenc_info, type, "type"),
    KINFO_INT(aenc_info, mic_input, "mic_input"),
    KINFO_INT(aenc_info, mic_mute, "mic_mute"),
    KINFO_INT(aenc_info, channles, "channles"),
    KINFO_INT(aenc_info, bitrate, "bitrate"),
    KINFO_INT(aenc_info, samplerate, "samplerate"),
    KINFO_INT(aenc_info, volume, "volume"),
    KINFO_INT(aenc_info, max_gain, "max_gain"),
    KINFO_INT(aenc_info, aec, "aec"),
    KINFO_INT(aenc_info, agc, "agc"),
    KINFO_INT(aenc_info, anr, "anr"),
    KINFO_END,
};

// path has no entry: a snapshot file name set in memory is not written out by a save.
const kinfo snap_kinfo[] = {
    KINFO_INT(snap_info, enable, "enable"),
    KINFO_INT(snap_info, channle, "channle"),
    KINFO_INT(snap_info, width, "width"),
    KINFO_INT(snap_info, height, "height"),
    KINFO_END,
};

const kinfo venc_chn_kinfo[] = {
    KINFO_INT(venc_chn_info, enable, "enable"),
    KINFO_INT(venc_chn_info, channle, "channle"),
    KINFO_INT(venc_chn_info, type, "type"),
    KINFO_INT(venc_chn_info, sensorframe, "sensorframe"),
    KINFO_INT(venc_chn_info, mirror, "mirror"),
    KINFO_INT(venc_chn_info, flip, "flip"),
    KINFO_FLOAT(venc_chn_info, framerate, "framerate"),
    KINFO_INT(venc_chn_info, bitrate, "bitrate"),
    KINFO_INT(venc_chn_info, profile, "profile"),
    KINFO_INT(venc_chn_info, gop, "gop"),
    KINFO_INT(venc_chn_info, width, "width"),
    KINFO_INT(venc_chn_info, height, "height"),
    KINFO_INT(venc_chn_info, cvbr, "cvbr"),
    KINFO_INT(venc_chn_info, minqp, "minqp"),
    KINFO_INT(venc_chn_info, maxqp, "maxqp"),
    KINFO_INT(venc_chn_info, nrvbs, "nrvbs"),
    KINFO_END,
};

// infos becomes an array of objects whose position is the stream: 0 main, 1 sub. framerate at this
// level is an integer, unlike the float inside each stream.
const kinfo venc_kinfo[] = {
    KINFO_INT(venc_info, channles, "channles"),
    KINFO_INT(venc_info, osd_rmem, "osd_rmem"),
    KINFO_INT(venc_info, framerate, "framerate"),
    KINFO_INT(venc_info, ntsc_pal, "ntsc_pal"),
    KINFO_ARR(venc_info, infos, "infos", KINFO_TYPE_OBJECT, venc_chn_kinfo),
    KINFO_END,
};

// color_fg, color_bd and color_dg are 16-bit members lying side by side, so they use KINFO_U16; a
// 32-bit write to color_fg would also overwrite color_bd. color_bg is a full 32-bit member and
// uses KINFO_INT.
const kinfo osd_item_kinfo[] = {
    KINFO_INT(osd_item, enable, "enable"),
    KINFO_INT(osd_item, layer, "layer"),
    KINFO_INT(osd_item, width, "width"),
    KINFO_INT(osd_item, height, "height"),
    KINFO_INT(osd_item, point_x, "point_x"),
    KINFO_INT(osd_item, point_y, "point_y"),
    KINFO_INT(osd_item, alpha_fg, "alpha_fg"),
    KINFO_INT(osd_item, alpha_bg, "alpha_bg"),
    KINFO_INT(osd_item, color_bg, "color_bg"),
    KINFO_U16(osd_item, color_fg, "color_fg"),
    KINFO_U16(osd_item, color_bd, "color_bd"),
    KINFO_U16(osd_item, color_dg, "color_dg"),
    KINFO_INT(osd_item, font, "font"),
    KINFO_INT(osd_item, space, "space"),
    KINFO_END,
};

// The third member, reserved, is left out of the JSON but still counts in the fixed 148 bytes of
// customer_txt: 4 + 4 + 12 + 128.
const kinfo txt_point_kinfo[] = {
    KINFO_INT(osd_txt_point, x, "x"),
    KINFO_INT(osd_txt_point, y, "y"),
    KINFO_END,
};

// point is an object of its own, so x and y sit one level below enable, font and txt. txt has room
// for 127 bytes and the terminator; UTF-8 text may reach that with fewer characters.
const kinfo customer_txt_kinfo[] = {
    KINFO_INT(customer_txt, enable, "enable"),
    KINFO_INT(customer_txt, font, "font"),
    KINFO_OBJ(customer_txt, point, "point", txt_point_kinfo),
    KINFO_STR(customer_txt, txt, "txt"),
    KINFO_END,
};

// The struct only wraps an array, which adds a level to the JSON path: customer[1].customer_txt[0]
// is the first text line of the sub stream.
const kinfo osd_customer_kinfo[] = {
    KINFO_ARR(osd_customer, customer_txt, "customer_txt", KINFO_TYPE_OBJECT, customer_txt_kinfo),
    KINFO_END,
};

// time and logo share osd_item_kinfo, so a key added there appears in both, for each of their two
// entries.
const kinfo osd_kinfo[] = {
    KINFO_INT(osd_info, enable, "enable"),
    KINFO_INT(osd_info, vchn, "vchn"),
    KINFO_INT(osd_info, osd_mode, "osd_mode"),
    KINFO_INT(osd_info, logo_type, "logo_type"),
    KINFO_STR(osd_info, font_library, "font_library"),
    KINFO_ARR(osd_info, time, "time", KINFO_TYPE_OBJECT, osd_item_kinfo),
    KINFO_ARR(osd_info, logo, "logo", KINFO_TYPE_OBJECT, osd_item_kinfo),
    KINFO_ARR(osd_info, customer, "customer", KINFO_TYPE_OBJECT, osd_customer_kinfo),
    KINFO_END,
};

// Used through det_area_kinfo by the line, pet-body and person tables, so a changed key here
// affects all three.
const kinfo det_point_kinfo[] = {
    KINFO_INT(det_point, x, "x"),
    KINFO_INT(det_point, y, "y"),
    KINFO_END,
};

// pcnt says how many of the eight rect points form the polygon. The default whole-frame area uses
// 4 and leaves the other points zero.
const kinfo det_area_kinfo[] = {
    KINFO_INT(det_area, pcnt, "pcnt"),
    KINFO_ARR(det_area, rect, "rect", KINFO_TYPE_OBJECT, det_point_kinfo),
    KINFO_END,
};

// This detection has no area list, so unlike the pet-body and person tables it has neither perms
// nor permcnt.
const kinfo vehicle_kinfo[] = {
    KINFO_INT(vehicleDet_info, enable, "enable"),
    KINFO_INT(vehicleDet_info, sustain, "sustain"),
    KINFO_INT(vehicleDet_info, group, "group"),
    KINFO_INT(vehicleDet_info, channel, "channel"),
    KINFO_INT(vehicleDet_info, width, "width"),
    KINFO_INT(vehicleDet_info, height, "height"),
    KINFO_INT(vehicleDet_info, skip_num, "skip_num"),
    KINFO_INT(vehicleDet_info, sense, "sense"),
    KINFO_INT(vehicleDet_info, detdist, "detdist"),
    KINFO_INT(vehicleDet_info, enable_move, "enable_move"),
    KINFO_INT(vehicleDet_info, show_main, "show_main"),
    KINFO_INT(vehicleDet_info, show_sub, "show_sub"),
    KINFO_INT(vehicleDet_info, show_color, "show_color"),
    KINFO_FLOAT(vehicleDet_info, confidence, "confidence"),
    KINFO_END,
};

// confidence and faceLivenessScore are both floats, with defaults of 0.6 and 0.99. The three
// switch_ members get no default value and start at 0.
const kinfo face_kinfo[] = {
    KINFO_INT(faceDet_info, enable, "enable"),
    KINFO_INT(faceDet_info, sustain, "sustain"),
    KINFO_INT(faceDet_info, group, "group"),
    KINFO_INT(faceDet_info, channel, "channel"),
    KINFO_INT(faceDet_info, width, "width"),
    KINFO_INT(faceDet_info, height, "height"),
    KINFO_INT(faceDet_info, skip_num, "skip_num"),
    KINFO_INT(faceDet_info, sense, "sense"),
    KINFO_INT(faceDet_info, detdist, "detdist"),
    KINFO_INT(faceDet_info, switch_liveness, "switch_liveness"),
    KINFO_INT(faceDet_info, switch_face_pose, "switch_face_pose"),
    KINFO_INT(faceDet_info, switch_face_blur, "switch_face_blur"),
    KINFO_INT(faceDet_info, show_main, "show_main"),
    KINFO_INT(faceDet_info, show_sub, "show_sub"),
    KINFO_INT(faceDet_info, show_color, "show_color"),
    KINFO_FLOAT(faceDet_info, confidence, "confidence"),
    KINFO_FLOAT(faceDet_info, faceLivenessScore, "faceLivenessScore"),
    KINFO_END,
};

// Has is_skip where the other detections have skip_num. linecnt counts the entries of lines, while
// the pcnt inside each entry counts that line's points.
const kinfo line_kinfo[] = {
    KINFO_INT(lineDet_info, enable, "enable"),
    KINFO_INT(lineDet_info, sustain, "sustain"),
    KINFO_INT(lineDet_info, group, "group"),
    KINFO_INT(lineDet_info, channel, "channel"),
    KINFO_INT(lineDet_info, width, "width"),
    KINFO_INT(lineDet_info, height, "height"),
    KINFO_INT(lineDet_info, is_skip, "is_skip"),
    KINFO_INT(lineDet_info, sense, "sense"),
    KINFO_INT(lineDet_info, linecnt, "linecnt"),
    KINFO_INT(lineDet_info, show_main, "show_main"),
    KINFO_INT(lineDet_info, show_sub, "show_sub"),
    KINFO_INT(lineDet_info, show_color, "show_color"),
    KINFO_ARR(lineDet_info, lines, "lines", KINFO_TYPE_OBJECT, det_area_kinfo),
    KINFO_END,
};

// Two counts work together: permcnt for the areas in perms and pcnt for the points of one area.
// The default record has permcnt 1 and perms[0].pcnt 4.
const kinfo petbody_kinfo[] = {
    KINFO_INT(petbodyDet_info, enable, "enable"),
    KINFO_INT(petbodyDet_info, sustain, "sustain"),
    KINFO_INT(petbodyDet_info, group, "group"),
    KINFO_INT(petbodyDet_info, channel, "channel"),
    KINFO_INT(petbodyDet_info, width, "width"),
    KINFO_INT(petbodyDet_info, height, "height"),
    KINFO_INT(petbodyDet_info, skip_num, "skip_num"),
    KINFO_INT(petbodyDet_info, sense, "sense"),
    KINFO_INT(petbodyDet_info, detdist, "detdist"),
    KINFO_INT(petbodyDet_info, enable_perm, "enable_perm"),
    KINFO_INT(petbodyDet_info, enable_move, "enable_move"),
    KINFO_INT(petbodyDet_info, permcnt, "permcnt"),
    KINFO_INT(petbodyDet_info, show_main, "show_main"),
    KINFO_INT(petbodyDet_info, show_sub, "show_sub"),
    KINFO_INT(petbodyDet_info, show_color, "show_color"),
    KINFO_FLOAT(petbodyDet_info, confidence, "confidence"),
    KINFO_ARR(petbodyDet_info, perms, "perms", KINFO_TYPE_OBJECT, det_area_kinfo),
    KINFO_END,
};

// det_point_kinfo cannot serve here: these points carry an id, and their coordinates are named
// point_x and point_y.
const kinfo invasion_point_kinfo[] = {
    KINFO_INT(invasion_point, point_id, "point_id"),
    KINFO_INT(invasion_point, point_x, "point_x"),
    KINFO_INT(invasion_point, point_y, "point_y"),
    KINFO_END,
};

// reserved has no entry, though it takes space before perms: 18 bound integers and 3 reserved
// words make up the 84 bytes counted in the size check of personDet_info.
const kinfo person_kinfo[] = {
    KINFO_INT(personDet_info, enable, "enable"),
    KINFO_INT(personDet_info, sustain, "sustain"),
    KINFO_INT(personDet_info, group, "group"),
    KINFO_INT(personDet_info, channel, "channel"),
    KINFO_INT(personDet_info, width, "width"),
    KINFO_INT(personDet_info, height, "height"),
    KINFO_INT(personDet_info, ptime, "ptime"),
    KINFO_INT(personDet_info, skip_num, "skip_num"),
    KINFO_INT(personDet_info, sense, "sense"),
    KINFO_INT(personDet_info, detdist, "detdist"),
    KINFO_INT(personDet_info, enable_perm, "enable_perm"),
    KINFO_INT(personDet_info, enable_move, "enable_move"),
    KINFO_INT(personDet_info, permcnt, "permcnt"),
    KINFO_INT(personDet_info, show_main, "show_main"),
    KINFO_INT(personDet_info, show_sub, "show_sub"),
    KINFO_INT(personDet_info, show_color, "show_color"),
    KINFO_INT(personDet_info, tracker_enable, "tracker_enable"),
    KINFO_INT(personDet_info, invasion_enable, "invasion_enable"),
    KINFO_ARR(personDet_info, perms, "perms", KINFO_TYPE_OBJECT, det_area_kinfo),
    KINFO_ARR(personDet_info, invasion_area, "invasion_area", KINFO_TYPE_OBJECT, invasion_point_kinfo),
    KINFO_END,
};

// The product of the two is the number of grid cells and has to stay within the 200 rects: 14 x 14
// gives 196, but 15 x 14 would need 210.
const kinfo alarmmode_kinfo[] = {
    KINFO_INT(motion_alarmmode, rect_x, "rect_x"),
    KINFO_INT(motion_alarmmode, rect_y, "rect_y"),
    KINFO_END,
};

// Bound as an array of five sizes whose order carries meaning; the defaults shrink from 80 x 120
// to 0 x 0.
const kinfo min_pos_kinfo[] = {
    KINFO_INT(motion_min_pos, w, "w"),
    KINFO_INT(motion_min_pos, h, "h"),
    KINFO_END,
};

// A cell carries no row or column key, so its array position identifies it: in the default grid,
// rect[15] is row 1, column 1.
const kinfo motion_rect_kinfo[] = {
    KINFO_INT(motion_rect, enable, "enable"),
    KINFO_INT(motion_rect, x, "x"),
    KINFO_INT(motion_rect, y, "y"),
    KINFO_INT(motion_rect, w, "w"),
    KINFO_INT(motion_rect, h, "h"),
    KINFO_END,
};

// rect dominates the size of the saved text: a key added to motion_rect_kinfo is repeated for up
// to 200 cells, and a parameter file is read only up to CAMERA_PARAM_TEXT_MAX, 51200 bytes.
const kinfo motion_kinfo[] = {
    KINFO_INT(motion_info, enable, "enable"),
    KINFO_INT(motion_info, group, "group"),
    KINFO_INT(motion_info, channle, "channle"),
    KINFO_INT(motion_info, width, "width"),
    KINFO_INT(motion_info, height, "height"),
    KINFO_INT(motion_info, sensitivity, "sensitivity"),
    KINFO_INT(motion_info, skipFrameCnt, "skipFrameCnt"),
    KINFO_INT(motion_info, sustain, "sustain"),
    KINFO_INT(motion_info, tracker_enable, "tracker_enable"),
    KINFO_INT(motion_info, show, "show"),
    KINFO_OBJ(motion_info, alarmmode, "alarmmode", alarmmode_kinfo),
    KINFO_ARR(motion_info, min_pos, "min_pos", KINFO_TYPE_OBJECT, min_pos_kinfo),
    KINFO_ARR(motion_info, rect, "rect", KINFO_TYPE_OBJECT, motion_rect_kinfo),
    KINFO_END,
};

}  // namespace

// A const array at namespace scope is private to its file by default; the extern declaration in
// camera_param.h gives this one external linkage, so that include has to stay. A new sub-record
// needs both its own table and an entry here to be stored.
const kinfo camera_param_kinfo[] = {
    KINFO_OBJ(camera_param, audio_detect_info, "audio_detect_info", audio_detect_kinfo),
    KINFO_OBJ(camera_param, camera_ability, "camera_ability", ability_kinfo),
    KINFO_OBJ(camera_param, adec_info, "adec_info", adec_kinfo),
    KINFO_OBJ(camera_param, isp_info, "isp_info", isp_kinfo),
    KINFO_OBJ(camera_param, aenc_info, "aenc_info", aenc_kinfo),
    KINFO_OBJ(camera_param, snap_info, "snap_info", snap_kinfo),
    KINFO_OBJ(camera_param, venc_info, "venc_info", venc_kinfo),
    KINFO_OBJ(camera_param, osd_info, "osd_info", osd_kinfo),
    KINFO_OBJ(camera_param, vehicleDet_info, "vehicleDet_info", vehicle_kinfo),
    KINFO_OBJ(camera_param, faceDet_info, "faceDet_info", face_kinfo),
    KINFO_OBJ(camera_param, lineDet_info, "lineDet_info", line_kinfo),
    KINFO_OBJ(camera_param, petbodyDet_info, "petbodyDet_info", petbody_kinfo),
    KINFO_OBJ(camera_param, personDet_info, "personDet_info", person_kinfo),
    KINFO_OBJ(camera_param, motion_info, "motion_info", motion_kinfo),
    KINFO_END,
};
