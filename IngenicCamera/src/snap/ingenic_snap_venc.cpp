// The JPEG encoder channel: creation in its group and destruction.
#include <imp/imp_encoder.h>
#include <imp/imp_log.h>

#include "ingenic_snap.h"

namespace {

constexpr const char *kTag = "ingenic_snap";
constexpr int kJpegQp = 25;

}  // namespace

int ingenic_venc_Create(int group, int chn, int width, int height, int fps_num, int fps_den) {
  IMPEncoderChnAttr attr{};
  // The range tests come first and short-circuit, so the casts in the call lose nothing: a width
  // of 65536 would otherwise become 0 in 16 bits, and a negative rate a huge unsigned one.
  if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX || fps_num <= 0 || fps_den <= 0 ||
      IMP_Encoder_SetDefaultParam(&attr, IMP_ENC_PROFILE_JPEG, IMP_ENC_RC_MODE_FIXQP, static_cast<uint16_t>(width),
                                  static_cast<uint16_t>(height), static_cast<uint32_t>(fps_num),
                                  static_cast<uint32_t>(fps_den), 0, 0, kJpegQp, 0) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder  for snap jpeg SetDefaultParam(%d) error !\n", chn);
    // The snapshot code compares with 1, so -1 and 0 both count as failure there.
    return -1;
  }
  // In this message nChn is the group and nVenChn the channel.
  IMP_LOG_INFO(kTag, "IMP_Encoder_CreateChn  for Snap jpeg nChn(%d) nVenChn %d!\n", group, chn);
  // The channel must exist before it can be registered in a group.
  int rc = IMP_Encoder_CreateChn(chn, &attr);
  if (rc != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_CreateChn(%d) error: %d\n", chn, rc);
    return 0;
  }
  rc = IMP_Encoder_RegisterChn(group, chn);
  if (rc != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_RegisterChn(0, %d) error: %d\n", chn, rc);
    // Not left half made: a later creation would find the channel taken.
    IMP_Encoder_DestroyChn(chn);
    return 0;
  }
  return 1;
}

int ingenic_venc_Destroy(int chn) {
  if (IMP_Encoder_DestroyChn(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_DestroyChn(%d) \n", chn);
    return 0;
  }
  if (IMP_Encoder_UnRegisterChn(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_UnRegisterChn(%d)\n", chn);
    return 0;
  }
  return 1;
}
