// The camera module's command table on the SDK bus: each code becomes a life
// cycle operation, a registration, a direct read of camera_param or a call of
// the internal parameter switch. NULL arguments and out-of-range channels are
// refused with -1; a media wrapper's failure (0) is answered with -1, never
// with a result the bus reads as success.
#include <climits>
#include <cstring>
#include <string>

#include "camera_handle.h"
#include "ingenic_adc.h"
#include "ingenic_audio.h"
#include "ingenic_gpio.h"
#include "ingenic_isp.h"
#include "ingenic_motion.h"
#include "ingenic_osd.h"
#include "ingenic_snap.h"
#include "ingenic_venc.h"
#include "ingenic_video.h"
#include "person_handle.h"
#include "utils_log.h"

namespace {

// Codes 0..71 without a row.
constexpr int kUnregistered[] = {SDK_CMD_CAMERA_STREAM_CB_UNREGISTER, 17, 23, 24, 54, 55, 56, 70};
// Upper bound of both registered() and the loop in camera_cmd_register; a code added above it gets
// no row until this constant moves with it.
constexpr int kLastCode = SDK_CMD_CAMERA_ISP_WB_GET;

// Turns a media wrapper's result into a bus answer: 1 passes through and everything else becomes
// -1, so a wrapper's 0 is answered with -1. Callers of the codes that use it see 1 on success, not
// 0.
int wrapper_result(int rc) { return rc == 1 ? 1 : -1; }

// Codes with a row on the bus.
bool registered(int code) {
  // The range is tested first because kUnregistered lists just the gaps inside it: 17 is caught by
  // the loop below, a code past kLastCode is refused here.
  if (code < SDK_CMD_CAMERA_INIT || code > kLastCode) return false;
  for (int u : kUnregistered) {
    if (u == code) return false;
  }
  return true;
}

// Codes the handler has a case for: every row, and the unregister code.
bool handled(int code) { return registered(code) || code == SDK_CMD_CAMERA_STREAM_CB_UNREGISTER; }

// Points at the module's live record, not at a copy, so the getters below see whatever was stored
// last. No lock is taken on the way.
camera_param *P() { return camera_handle_param(); }

// Saves the entire live record, for the two setters here that do not go through
// camera_handle_param_set: osd_customer_set and mirror_set.
int save() { return camera_param_save(camera_handle_param()); }

// Hands one argument to the internal parameter switch together with the size of T. T has to be the
// record the id expects, since that size is all the switch has to check against. A NULL argument
// goes on with size 0 and is refused there with -1.
template <typename T>
int set(int id, const void *arg) {
  return camera_handle_param_set(id, arg, arg != nullptr ? sizeof(T) : 0);
}

// Splits the record into three parameter ids and answers with the result of the last one, the
// gain. The other fields of the record are not read, so sending them changes nothing.
int aenc_param_set(const aenc_info *in) {
  set<int>(CAMERA_PARAM_AENC_VOLUME, &in->volume);
  set<int>(CAMERA_PARAM_AENC_MUTE, &in->mic_mute);
  return set<int>(CAMERA_PARAM_AENC_GAIN, &in->max_gain);
}

// The copy stops at aec, so the caller's bytes from that field on stay as they were. This rests on
// the field order: a field moved across aec joins or leaves the answer.
int aenc_param_get(aenc_info *out) {
  // enable .. max_gain: the first ten fields.
  std::memcpy(out, &P()->aenc_info, offsetof(aenc_info, aec));
  return 0;
}

// Unlike the encoder's getter, this one overwrites the caller's whole record.
int adec_param_get(adec_info *out) {
  *out = P()->adec_info;
  LOG_I("adec volume %d", out->volume);
  return 0;
}

// Copied field by field because the bus record is laid out differently from the stored one: the
// grid nested in alarmmode becomes plain rect_x and rect_y.
int motion_param_get(camera_motion_param *out) {
  const motion_info &m = P()->motion_info;
  out->enable = m.enable;
  out->width = m.width;
  out->height = m.height;
  out->sensitivity = m.sensitivity;
  out->sustain = m.sustain;
  out->rect_x = m.alarmmode.rect_x;
  out->rect_y = m.alarmmode.rect_y;
  // The length is that of the destination, so the stored rect must never become smaller than the
  // one in the bus record.
  std::memcpy(out->rect, m.rect, sizeof out->rect);
  return 0;
}

int audio_detect_param_get(camera_audio_detect_param *out) {
  const audio_detect_info &d = P()->audio_detect_info;
  out->enable = d.enable;
  out->sensitivity = d.sensitivity;
  std::memcpy(out->voice_dB, d.voice_dB, sizeof out->voice_dB);
  out->sustain = d.sustain;
  return 0;
}

int osd_param_get(camera_osd_param *out) {
  const osd_info &osd = P()->osd_info;
  out->osd_mode = osd.osd_mode;
  out->logo_type = osd.logo_type;
  // Runs over every slot of the arrays, not just the channels in use, so no entry keeps the
  // caller's old bytes.
  for (int n = 0; n < CAMERA_STREAM_CHANNELS; n++) {
    out->time[n] = {osd.time[n].enable, osd.time[n].point_x, osd.time[n].point_y};
    out->logo[n] = {osd.logo[n].enable, osd.logo[n].point_x, osd.logo[n].point_y};
  }
  return 0;
}

int osd_customer_set(const camera_osd_customer_param *in) {
  if (!camera_handle_valid_chn(in->chn)) return -1;
  // The OSD layer stores the lines (it removes the regions of the old ones
  // first).
  ingenic_osd_customer_txt_set(in->chn, in->customer_txt);
  // Has to follow the OSD call: the new lines reach the record there, and an earlier save would
  // write the old ones.
  save();
  return 0;
}

// chn is an input inside a record that is otherwise filled here. It is checked before it indexes
// customer[], and a refused call leaves customer_txt untouched.
int osd_customer_get(camera_osd_customer_param *out) {
  if (!camera_handle_valid_chn(out->chn)) return -1;
  std::memcpy(out->customer_txt, P()->osd_info.customer[out->chn].customer_txt, sizeof out->customer_txt);
  return 0;
}

// Measures a text for one channel: chn, font and txt come in, the stream size and the text size go
// out. The stream size is written before the measuring, so it is filled in even when that fails
// with -1.
int osd_txt_pixel_get(camera_osd_txt_pixel *io) {
  if (!camera_handle_valid_chn(io->chn)) return -1;
  const venc_chn_info &info = P()->venc_info.infos[io->chn];
  io->stream_width = info.width;
  io->stream_height = info.height;
  // One byte longer than the field and zeroed, so a text that fills txt to its last byte still
  // ends in a zero.
  char txt[sizeof io->txt + 1] = {};
  std::memcpy(txt, io->txt, sizeof io->txt);
  int w = 0, h = 0;
  // This call reports success as 0, not as 1 like the wrappers, so wrapper_result would turn its
  // answer round.
  if (ingenic_osd_txt_piexl_info_get(io->chn, io->font, txt, &w, &h) != 0) return -1;
  io->txt_width = w;
  io->txt_height = h;
  return 0;
}

// Accepts modes 0 to 3 and refuses the rest before anything is touched. The wrapper's 1 is
// answered as 0 here, unlike the setters that use wrapper_result, and the record is saved whatever
// the wrapper reports.
int mirror_set(const int *mode) {
  if (*mode < 0 || *mode > 3) return -1;
  int rc = ingenic_video_mirror_flip_set(-1, *mode);
  save();
  return rc == 1 ? 0 : -1;
}

// size is the buffer's capacity on the way in and the wrapper's result on the way out. After a
// failure it holds that result, below 1, so a caller that retries has to set the capacity again.
int snap_to_buf(camera_snap_buf *io) {
  if (io->buffer == nullptr || io->size < 1) return -1;
  io->size = ingenic_snap_to_buf(io->buffer, io->size);
  return io->size < 1 ? -1 : 0;
}

int snap_to_file(const camera_snap_file *in) {
  // Nothing past the path's terminating zero is read: the record ends there.
  const size_t len = strnlen(in->path, PATH_MAX);
  // A length of PATH_MAX means no terminating zero was found within the limit, so the longest path
  // accepted has PATH_MAX - 1 characters.
  if (len == 0 || len == PATH_MAX) return -1;
  return ingenic_snap_once(std::string(in->path, len).c_str());
}

// Success is answered with 1. On failure the caller's mode is set to 0 as well, so it never keeps
// an old value that could pass for a reading.
int flicker_get(int *mode) {
  int m = 0;
  if (ingenic_isp_GetFlickerMode(&m) != 1) {
    *mode = 0;
    return -1;
  }
  *mode = m;
  return 1;
}

// The GPIO layer tells a value file that cannot be opened (0) from a refused line (-1); the bus
// answers both with -1.
int gpio_set(const sdk_gpio_state *in) {
  int rc = ingenic_gpio_set(in->type, in->value);
  return rc == 1 ? 1 : -1;
}

// The level is both stored in value and returned, so 0 is a good reading of an inactive line and
// only a negative result is a failure. In that case value keeps what the caller put there.
int gpio_get(sdk_gpio_state *io) {
  int rc = ingenic_gpio_get(io->type);
  if (rc >= 0) io->value = rc;
  return rc;
}

int adc_get(camera_adc_value *io) {
  int v = Ingenic_Adc_Handle_Get(io->channel);
  // A negative reading is the failure mark; value is then left alone, and a reading of 0 is valid.
  if (v < 0) return -1;
  io->value = v;
  return 0;
}

int adec_push(const camera_adec_data *in) {
  if (in->data == nullptr || in->len < 1) return -1;
  return ingenic_adec_data_push(in->codec, in->data, in->len);
}

int isp_param_get(camera_isp_param *out) {
  const isp_info &isp = P()->isp_info;
  out->cubs_type = isp.sersor_cubs_type;
  out->contrary = isp.sensor_contrary;
  std::memcpy(out->sensor_name, isp.sensor_name, sizeof out->sensor_name);
  // The copied name may fill the field without a zero, so the last byte is given up for one: a
  // field of 32 bytes would carry at most 31 characters.
  out->sensor_name[sizeof out->sensor_name - 1] = 0;
  return 0;
}

// Asks the encoder, not the stored record, and lets it write straight into the caller's value. The
// channel has to be in use, as for the other per-channel calls below.
int gop_get(camera_venc_chn_value *io) {
  if (!camera_handle_valid_chn(io->chn)) return -1;
  return wrapper_result(ingenic_venc_GetGop(io->chn, &io->value));
}

int bitrate_get(camera_venc_bitrate *io) {
  if (!camera_handle_valid_chn(io->chn)) return -1;
  return wrapper_result(ingenic_venc_GetBitRate(io->chn, &io->bitrate, &io->max_bitrate));
}

int framerate_get(camera_venc_chn_value *io) {
  if (!camera_handle_valid_chn(io->chn)) return -1;
  return wrapper_result(ingenic_venc_GetFrmRate(io->chn, &io->value));
}

int force_idr(const camera_venc_chn_value *in) {
  if (!camera_handle_valid_chn(in->chn)) return -1;
  return wrapper_result(ingenic_video_force_IDR(in->chn));
}

int person_param_get(camera_person_param *out) {
  const personDet_info &d = P()->personDet_info;
  out->enable = d.enable;
  out->width = d.width;
  out->height = d.height;
  out->sense = d.sense;
  out->permcnt = d.permcnt;
  out->sustain = d.sustain;
  out->invasion_enable = d.invasion_enable;
  out->show_main = d.show_main;
  out->show_sub = d.show_sub;
  out->show_color = d.show_color;
  // Both tables are copied whole, whatever permcnt says; the receiver uses permcnt to tell how
  // many entries of perms count.
  std::memcpy(out->invasion_area, d.invasion_area, sizeof out->invasion_area);
  std::memcpy(out->perms, d.perms, sizeof out->perms);
  return 0;
}

// Shared by the vehicle and face records, which have no area table; Det needs just the fields
// named here.
template <typename Det>
int ai_det_get(const Det &d, camera_ai_det_param *out) {
  out->enable = d.enable;
  out->width = d.width;
  out->height = d.height;
  // The bus value is one above the stored one: a stored sense of 2 is answered as 3. ai_area_get
  // passes sense on unchanged.
  out->sensitivity = d.sense + 1;
  out->sustain = d.sustain;
  out->show_main = d.show_main;
  out->show_sub = d.show_sub;
  out->show_color = d.show_color;
  return 0;
}

// Count and table are passed in separately because the records name them differently: permcnt and
// perms for petbody, linecnt and lines for line. The table is copied in full, beyond count too.
template <typename Det>
int ai_area_get(const Det &d, int count, const det_area *areas, camera_ai_area_det_param *out) {
  out->enable = d.enable;
  out->width = d.width;
  out->height = d.height;
  out->sense = d.sense;
  out->count = count;
  out->sustain = d.sustain;
  out->show_main = d.show_main;
  out->show_sub = d.show_sub;
  out->show_color = d.show_color;
  std::memcpy(out->areas, areas, sizeof out->areas);
  return 0;
}

// Fills two ints, so the argument of this code must have room for both.
int wb_get(int *gains) { return ingenic_isp_GetWB(&gains[0], &gains[1]); }

// A plain cast with no check of type or size: the sender has to pass the very record that belongs
// to the code.
template <typename T>
T *arg_as(void *arg) {
  return static_cast<T *>(arg);
}

}  // namespace

// Works in two steps. The first switch serves the codes that need no argument, so NULL is fine for
// them; past it, arg is known to be non-NULL and the cases of the second switch use it without
// testing again. A new code that takes no argument belongs in the first switch.
int camera_cmd_impl(int code, void *arg) {
  switch (code) {
    case SDK_CMD_CAMERA_UNINIT: return camera_handle_uninit();
    case SDK_CMD_CAMERA_START: return camera_handle_start();
    case SDK_CMD_CAMERA_STOP: return camera_handle_stop();
    case SDK_CMD_CAMERA_YUV_STOP: return ingenic_yuv_stop();
    case SDK_CMD_CAMERA_ADEC_DATA_CLEAN: return ingenic_adec_data_clean();
    case SDK_CMD_CAMERA_RESET: return camera_handle_reset();
    // These four detectors can be read but not set over the bus; they are refused before the
    // argument is looked at.
    case SDK_CMD_CAMERA_PETBODY_PARAM_SET:
    case SDK_CMD_CAMERA_VEHICLE_PARAM_SET:
    case SDK_CMD_CAMERA_FACE_PARAM_SET:
    case SDK_CMD_CAMERA_LINE_PARAM_SET:
      return -1;
    default:
      break;
  }
  // Every other code carries a record.
  if (arg == nullptr) {
    // Chooses just the log text, an unknown code or a missing argument; the answer is -1 either
    // way.
    if (!handled(code)) {
      LOG_E("unknow cmd:%d", code);
      return -1;
    }
    LOG_E("cmd:%d without its argument", code);
    return -1;
  }
  camera_param *p = P();
  switch (code) {
    case SDK_CMD_CAMERA_INIT: return camera_handle_init(arg_as<const camera_capset>(arg));
    case SDK_CMD_CAMERA_STREAM_CB_REGISTER:
      return camera_stream_callback_register(arg_as<const camera_stream_cb_info>(arg));
    case SDK_CMD_CAMERA_STREAM_CB_UNREGISTER: {
      const auto *info = arg_as<const camera_stream_cb_info>(arg);
      // The key field may be filled to its last byte, so it is copied into a zeroed buffer one
      // byte longer before it is used as a C string.
      char key[sizeof info->key + 1] = {};
      std::memcpy(key, info->key, sizeof info->key);
      return camera_stream_callback_unregister(key);
    }
    case SDK_CMD_CAMERA_AENC_MUTE_SET: return set<int>(CAMERA_PARAM_AENC_MUTE, arg);
    case SDK_CMD_CAMERA_VENC_PARAM_SET: return set<camera_venc_param>(CAMERA_PARAM_VENC, arg);
    case SDK_CMD_CAMERA_VENC_PARAM_GET:
      return camera_handle_param_get(CAMERA_PARAM_VENC_GET, arg, sizeof(camera_venc_param));
    case SDK_CMD_CAMERA_AENC_PARAM_SET: return aenc_param_set(arg_as<const aenc_info>(arg));
    case SDK_CMD_CAMERA_AENC_PARAM_GET: return aenc_param_get(arg_as<aenc_info>(arg));
    case SDK_CMD_CAMERA_ADEC_PARAM_SET:
      // Of the whole decoder record, only volume is passed on.
      return set<int>(CAMERA_PARAM_ADEC_VOLUME, &arg_as<const adec_info>(arg)->volume);
    case SDK_CMD_CAMERA_ADEC_PARAM_GET: return adec_param_get(arg_as<adec_info>(arg));
    case SDK_CMD_CAMERA_MOTION_PARAM_GET: return motion_param_get(arg_as<camera_motion_param>(arg));
    case SDK_CMD_CAMERA_MOTION_PARAM_SET: return set<camera_motion_param>(CAMERA_PARAM_MOTION, arg);
    case SDK_CMD_CAMERA_AUDIO_DETECT_PARAM_GET:
      return audio_detect_param_get(arg_as<camera_audio_detect_param>(arg));
    case SDK_CMD_CAMERA_AUDIO_DETECT_PARAM_SET:
      return set<camera_audio_detect_param>(CAMERA_PARAM_AUDIO_DETECT, arg);
    case SDK_CMD_CAMERA_OSD_PARAM_GET: return osd_param_get(arg_as<camera_osd_param>(arg));
    case SDK_CMD_CAMERA_OSD_PARAM_SET: return set<camera_osd_param>(CAMERA_PARAM_OSD, arg);
    case SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET:
      return osd_customer_set(arg_as<const camera_osd_customer_param>(arg));
    case SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_GET:
      return osd_customer_get(arg_as<camera_osd_customer_param>(arg));
    case SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET: return osd_txt_pixel_get(arg_as<camera_osd_txt_pixel>(arg));
    case SDK_CMD_CAMERA_YUV_START: {
      const auto *in = arg_as<const camera_yuv_param>(arg);
      if (in->callback == nullptr) return -1;
      // Any non-zero result is folded into -1.
      return ingenic_yuv_start(in->callback) == 0 ? 0 : -1;
    }
    case SDK_CMD_CAMERA_VENC_MIRROR_GET:
      // Channel 0 is read on behalf of the whole camera, while mirror_set names no single channel.
      ingenic_video_mirror_flip_get(0, arg_as<int>(arg));
      return 0;
    case SDK_CMD_CAMERA_VENC_MIRROR_SET: return mirror_set(arg_as<const int>(arg));
    case SDK_CMD_CAMERA_VENC_FORCE_IDR: return force_idr(arg_as<const camera_venc_chn_value>(arg));
    case SDK_CMD_CAMERA_SNAP_TO_FILE: return snap_to_file(arg_as<const camera_snap_file>(arg));
    case SDK_CMD_CAMERA_SNAP_TO_BUF: return snap_to_buf(arg_as<camera_snap_buf>(arg));
    case SDK_CMD_CAMERA_ISP_FLICKER_SET: return set<int>(CAMERA_PARAM_ISP_FLICKER, arg);
    case SDK_CMD_CAMERA_ISP_FLICKER_GET: return flicker_get(arg_as<int>(arg));
    case SDK_CMD_CAMERA_GPIO_STATE_SET: return gpio_set(arg_as<const sdk_gpio_state>(arg));
    case SDK_CMD_CAMERA_GPIO_STATE_GET: return gpio_get(arg_as<sdk_gpio_state>(arg));
    case SDK_CMD_CAMERA_ADC_VALUE_GET: return adc_get(arg_as<camera_adc_value>(arg));
    case SDK_CMD_CAMERA_ISP_MODE_SET:
      return wrapper_result(Ingenic_System_Isp_Mode_Set(*arg_as<const int>(arg)));
    case SDK_CMD_CAMERA_ADEC_DATA_PUSH: return adec_push(arg_as<const camera_adec_data>(arg));
    case SDK_CMD_CAMERA_ADEC_FILE_PUSH: return ingenic_adec_file_push(arg_as<const char>(arg));
    case SDK_CMD_CAMERA_ISP_PARAM_GET: return isp_param_get(arg_as<camera_isp_param>(arg));
    case SDK_CMD_CAMERA_VENC_GOP_SET: return set<camera_venc_chn_value>(CAMERA_PARAM_VENC_GOP, arg);
    case SDK_CMD_CAMERA_VENC_GOP_GET: return gop_get(arg_as<camera_venc_chn_value>(arg));
    case SDK_CMD_CAMERA_VENC_BITRATE_SET: return set<camera_venc_bitrate>(CAMERA_PARAM_VENC_BITRATE, arg);
    case SDK_CMD_CAMERA_VENC_BITRATE_GET: return bitrate_get(arg_as<camera_venc_bitrate>(arg));
    case SDK_CMD_CAMERA_VENC_FRAMERATE_SET:
      return set<camera_venc_chn_value>(CAMERA_PARAM_VENC_FRAMERATE, arg);
    case SDK_CMD_CAMERA_VENC_FRAMERATE_GET: return framerate_get(arg_as<camera_venc_chn_value>(arg));
    case SDK_CMD_PERSON_TRACKER_REGISTER:
      return person_handle_tracker_register(arg_as<const camera_person_tracker_reg>(arg)->callback);
    case SDK_CMD_CAMERA_PERSON_PARAM_SET: return set<camera_person_param>(CAMERA_PARAM_PERSON, arg);
    case SDK_CMD_CAMERA_PERSON_PARAM_GET: return person_param_get(arg_as<camera_person_param>(arg));
    case SDK_CMD_CAMERA_PERSON_TRACKER_SET:
      LOG_I("SDK_CMD_CAMERA_PERSON_TRACKER_SET enable %d", *arg_as<const int>(arg));
      return set<int>(CAMERA_PARAM_PERSON_TRACKER, arg);
    case SDK_CMD_CAMERA_PERSON_TRACKER_GET:
      *arg_as<int>(arg) = p->personDet_info.tracker_enable;
      return 0;
    case SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER: {
      const auto *in = arg_as<const camera_motion_tracker_reg>(arg);
      return ingenic_motion_tracker_register(in->type, in->callback);
    }
    case SDK_CMD_CAMERA_MOTION_TRACKER_SET: return set<int>(CAMERA_PARAM_MOTION_TRACKER, arg);
    case SDK_CMD_CAMERA_MOTION_TRACKER_GET:
      *arg_as<int>(arg) = p->motion_info.tracker_enable;
      return 0;
    case SDK_CMD_CAMERA_MOTION_EXT_REGISTER:
      return ingenic_motion_ext_register(arg_as<const camera_motion_ext_reg>(arg)->callback);
    case SDK_CMD_CAMERA_ISP_EXPO_GET: return ingenic_isp_GetExpo(arg_as<int>(arg));
    // Answered from the stored record, like the three detector getters that follow; no detector is
    // asked.
    case SDK_CMD_CAMERA_PETBODY_PARAM_GET: {
      const petbodyDet_info &d = p->petbodyDet_info;
      return ai_area_get(d, d.permcnt, d.perms, arg_as<camera_ai_area_det_param>(arg));
    }
    case SDK_CMD_CAMERA_VEHICLE_PARAM_GET:
      return ai_det_get(p->vehicleDet_info, arg_as<camera_ai_det_param>(arg));
    case SDK_CMD_CAMERA_FACE_PARAM_GET: return ai_det_get(p->faceDet_info, arg_as<camera_ai_det_param>(arg));
    case SDK_CMD_CAMERA_LINE_PARAM_GET: {
      const lineDet_info &d = p->lineDet_info;
      return ai_area_get(d, d.linecnt, d.lines, arg_as<camera_ai_area_det_param>(arg));
    }
    case SDK_CMD_CAMERA_ISP_WB_GET: return wb_get(arg_as<int>(arg));
    default:
      LOG_E("unknow cmd:%d", code);
      return -1;
  }
}

// Gives every code that registered() accepts the same handler, so a new code needs a case in
// camera_cmd_impl too, or it is answered as unknown.
int camera_cmd_register() {
  for (int code = SDK_CMD_CAMERA_INIT; code <= kLastCode; code++) {
    if (registered(code)) sdk_cmd_register(SDK_CMD_CAMERA_BASE + code, camera_cmd_impl, 1);
  }
  return 0;
}
