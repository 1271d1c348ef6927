// The keys of app.json, in file order.
#include "main_param_kinfo.h"

#include "app_param.h"

namespace {

// Tables come innermost first, because a row can only point to a table already declared. This one
// serves both elements of the venc_capset array, so main and sub stream share the same keys.
const kinfo venc_kinfo[] = {
    KINFO_INT(venc_capset, venc_type, "venc_type"),
    KINFO_INT(venc_capset, width, "width"),
    KINFO_INT(venc_capset, height, "height"),
    KINFO_INT(venc_capset, framerate, "framerate"),
    KINFO_INT(venc_capset, bitrate, "bitrate"),
    KINFO_INT(venc_capset, gop, "gop"),
    KINFO_INT(venc_capset, minqp, "minqp"),
    KINFO_INT(venc_capset, maxqp, "maxqp"),
    KINFO_END,
};

const kinfo aenc_kinfo[] = {
    KINFO_INT(aenc_capset, aec, "aec"),
    KINFO_INT(aenc_capset, agc, "agc"),
    KINFO_INT(aenc_capset, anr, "anr"),
    KINFO_INT(aenc_capset, hpf, "hpf"),
    KINFO_INT(aenc_capset, eq, "eq"),
    KINFO_INT(aenc_capset, aenc_type, "aenc_type"),
    KINFO_INT(aenc_capset, sample_rate, "sample_rate"),
    KINFO_INT(aenc_capset, input_mode, "input_mode"),
    KINFO_END,
};

const kinfo adec_kinfo[] = {
    KINFO_INT(adec_capset, adec_type, "adec_type"),
    KINFO_INT(adec_capset, sample_rate, "sample_rate"),
    KINFO_END,
};

// Shared by the time text, snapshot and logo positions; the third member, reserved, has no key.
const kinfo osd_point_kinfo[] = {
    KINFO_INT(osd_capset_point, x, "x"),
    KINFO_INT(osd_capset_point, y, "y"),
    KINFO_END,
};

// The key logo_enable is bound to element 0 as a plain number, not an array, so the file does not
// fill logo_enable[1], which takes the built-in 0 from camera_capset_default.
const kinfo osd_kinfo[] = {
    KINFO_INT(osd_capset, osd_mode, "osd_mode"),
    KINFO_ARR(osd_capset, osd_point, "osd_point", KINFO_TYPE_OBJECT, osd_point_kinfo),
    KINFO_OBJ(osd_capset, snap_osd_point, "snap_osd_point", osd_point_kinfo),
    KINFO_INT(osd_capset, logo_enable[0], "logo_enable"),
    KINFO_INT(osd_capset, logo_type, "logo_type"),
    KINFO_ARR(osd_capset, logo_point, "logo_point", KINFO_TYPE_OBJECT, osd_point_kinfo),
    KINFO_END,
};

// Carrying another detection in the file takes a row here and, for files that lack the key, a
// default in camera_capset_default.
const kinfo ai_kinfo[] = {
    KINFO_INT(ai_capset, personDet, "personDet"),
    KINFO_INT(ai_capset, motionDet, "motionDet"),
    KINFO_INT(ai_capset, soundDet, "soundDet"),
    KINFO_INT(ai_capset, personTrack, "personTrack"),
    KINFO_INT(ai_capset, motionTrack, "motionTrack"),
    KINFO_END,
};

const kinfo motion_mode_kinfo[] = {
    KINFO_INT(motion_capset_mode, rect_x, "rect_x"),
    KINFO_INT(motion_capset_mode, rect_y, "rect_y"),
    KINFO_END,
};

// The grid has a level of its own: its columns are found under capset, camera_capset,
// motion_capset, mode, rect_x.
const kinfo motion_kinfo[] = {
    KINFO_OBJ(motion_capset, mode, "mode", motion_mode_kinfo),
    KINFO_END,
};

// The ring sizes have no row, so a parsed text leaves the values of main_param_ring_default in
// place.
const kinfo camera_kinfo[] = {
    KINFO_ARR(camera_capset, venc_capset, "venc_capset", KINFO_TYPE_OBJECT, venc_kinfo),
    KINFO_OBJ(camera_capset, aenc_capset, "aenc_capset", aenc_kinfo),
    KINFO_OBJ(camera_capset, adec_capset, "adec_capset", adec_kinfo),
    KINFO_OBJ(camera_capset, osd_capset, "osd_capset", osd_kinfo),
    KINFO_OBJ(camera_capset, ai_capset, "ai_capset", ai_kinfo),
    KINFO_OBJ(camera_capset, motion_capset, "motion_capset", motion_kinfo),
    KINFO_END,
};

const kinfo log_kinfo[] = {
    KINFO_INT(log_capset, wt, "wt"),
    KINFO_INT(log_capset, wlog_level, "wlog_level"),
    KINFO_INT(log_capset, plog_level, "plog_level"),
    KINFO_END,
};

const kinfo system_kinfo[] = {
    KINFO_INT(system_capset, ptz, "ptz"),
    KINFO_INT(system_capset, ntp, "ntp"),
    KINFO_INT(system_capset, ircut, "ircut"),
    KINFO_INT(system_capset, button, "button"),
    KINFO_INT(system_capset, temp, "temp"),
    KINFO_INT(system_capset, wdg, "wdg"),
    KINFO_INT(system_capset, tfcard, "tfcard"),
    KINFO_INT(system_capset, pir, "pir"),
    KINFO_OBJ(system_capset, log_capset, "log_capset", log_kinfo),
    KINFO_END,
};

const kinfo network_kinfo[] = {
    KINFO_INT(network_capset, type, "type"),
    KINFO_INT(network_capset, net_tools, "net_tools"),
    KINFO_END,
};

// Key spellings are the file format: a key renamed here is no longer found in files already saved,
// and its member falls back to the built-in default.
const kinfo capset_kinfo[] = {
    KINFO_OBJ(capset, camera_capset, "camera_capset", camera_kinfo),
    KINFO_OBJ(capset, system_capset, "system_capset", system_kinfo),
    KINFO_OBJ(capset, network_capset, "network_capset", network_kinfo),
    KINFO_END,
};

// One table serves all five gears, but app_param_default fills only the first three; the last two
// hold what the file or the record gives them.
const kinfo resolution_kinfo[] = {
    KINFO_INT(app_resolution_gear, width, "width"),
    KINFO_INT(app_resolution_gear, height, "height"),
    KINFO_INT(app_resolution_gear, osd_x, "osd_x"),
    KINFO_INT(app_resolution_gear, osd_y, "osd_y"),
    KINFO_END,
};

// The lists hold plain numbers, so their rows name KINFO_TYPE_INT and need no element table, hence
// nullptr.
const kinfo br_mode_kinfo[] = {
    KINFO_ARR(app_br_mode_gear, bitrate, "bitrate", KINFO_TYPE_INT, nullptr),
    KINFO_ARR(app_br_mode_gear, min_qp, "min_qp", KINFO_TYPE_INT, nullptr),
    KINFO_ARR(app_br_mode_gear, max_qp, "max_qp", KINFO_TYPE_INT, nullptr),
    KINFO_INT(app_br_mode_gear, framerate, "framerate"),
    KINFO_END,
};

const kinfo app_param_kinfo[] = {
    KINFO_STR(app_param, nvr_ip, "nvr_ip"),
    KINFO_STR(app_param, masterId, "masterId"),
    KINFO_STR(app_param, slaveId, "slaveId"),
    KINFO_ARR(app_param, resolution_gear, "resolution_gear", KINFO_TYPE_OBJECT, resolution_kinfo),
    KINFO_ARR(app_param, br_mode_gear, "br_mode_gear", KINFO_TYPE_OBJECT, br_mode_kinfo),
    KINFO_END,
};

}  // namespace

// The header's extern declaration gives this const table external linkage; without that include it
// would be local to this file and main_param_file.cpp could not link to it. Parsing and writing
// both use it, so a new row affects both directions.
const kinfo main_param_kinfo[] = {
    KINFO_OBJ(main_param, capset, "capset", capset_kinfo),
    KINFO_OBJ(main_param, app_param, "app_param", app_param_kinfo),
    KINFO_END,
};
