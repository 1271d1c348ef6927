// Region calls: creation and removal of a region in its group, show and hide,
// picture updates and rectangles.
#include <imp/imp_log.h>
#include <imp/imp_osd.h>

#include "ingenic_osd_state.h"
#include "utils_log.h"

namespace {

// Tags the IMP library's own log; most failures below go there as well as to LOG_E.
constexpr const char *kTag = "ingenic_osd";

// The handle slot of a region, or nullptr (logged) when group or region is
// out of range.
std::atomic<int> *slot(int group, int region) {
  // Checked before indexing: handles is one flat array, so group 0 with region 16 would otherwise
  // land on region 1 of group 1 (0 x 15 + 16 = 1 x 15 + 1).
  if (group < 0 || group >= OSD_CHANNELS || region < 0 || region >= OSD_REGIONS) {
    LOG_E("no region %d in OSD group %d", region, group);
    return nullptr;
  }
  return &ingenic_osd().handles[group * OSD_HANDLE_SLOTS + region];
}

}  // namespace

// Unlike slot, this logs nothing, so callers can use it to ask whether a region exists.
int ingenic_osd_rgn_handle(int group, int region) {
  if (group < 0 || group >= OSD_CHANNELS || region < 0 || region >= OSD_REGIONS) return -1;
  return ingenic_osd().handles[group * OSD_HANDLE_SLOTS + region].load();
}

int ingenic_osd_rgn_init(int group, int region, const IMPOSDRgnAttr *attr, const IMPOSDGrpRgnAttr *grp) {
  std::atomic<int> *h = slot(group, region);
  if (h == nullptr || attr == nullptr || grp == nullptr) return 0;
  if (h->load() != -1) {
    // Made twice, the first one would be left in the picture for good.
    LOG_E("region %d of OSD group %d exists already", region, group);
    return 0;
  }
  // The IMP calls take non-const pointers, so they get copies and the caller's descriptions stay
  // as they are.
  IMPOSDRgnAttr a = *attr;
  IMPOSDGrpRgnAttr g = *grp;
  const IMPRgnHandle handle = IMP_OSD_CreateRgn(&a);
  if (handle == -1) {
    IMP_LOG_ERR(kTag, "IMP_OSD_CreateRgn error !\n");
    LOG_E("IMP_OSD_CreateRgn error !");
    return 0;
  }
  *h = handle;
  // A half-made region would hold its handle for good: it goes again.
  auto undo = [&](bool registered) {
    // Unregistering comes before destroying and is skipped when registration itself failed. The
    // slot goes back to -1, so a later init may try again, and the 0 returned here is the caller's
    // own failure result.
    if (registered) IMP_OSD_UnRegisterRgn(handle, group);
    IMP_OSD_DestroyRgn(handle);
    *h = -1;
    return 0;
  };
  if (IMP_OSD_RegisterRgn(handle, group, &g) != 0) {
    IMP_LOG_ERR(kTag, "IVS IMP_OSD_RegisterRgn failed\n");
    LOG_E("IMP_OSD_RegisterRgn error !");
    return undo(false);
  }
  if (IMP_OSD_SetRgnAttr(handle, &a) != 0) {
    IMP_LOG_ERR(kTag, "IMP_OSD_SetRgnAttr error !\n");
    LOG_E("IMP_OSD_SetRgnAttr error !");
    return undo(true);
  }
  if (IMP_OSD_SetGrpRgnAttr(handle, group, &g) != 0) {
    IMP_LOG_ERR(kTag, "IMP_OSD_SetGrpRgnAttr error !\n");
    LOG_E("IMP_OSD_SetGrpRgnAttr error !");
    return undo(true);
  }
  return 1;
}

// The slot is cleared only after a successful unregister. If that fails the handle is kept, so
// removal can be retried, and ingenic_osd_rgn_init refuses the slot until then.
int ingenic_osd_rgn_uninit(int group, int region) {
  std::atomic<int> *h = slot(group, region);
  if (h == nullptr) return 0;
  const int handle = h->load();
  if (IMP_OSD_UnRegisterRgn(handle, group) != 0) {
    LOG_E("IMP_OSD_UnRegisterRgn error nGrpNum:%d, nRgnIndex:%d", group, region);
    return 0;
  }
  IMP_OSD_DestroyRgn(handle);
  *h = -1;
  return 1;
}

int ingenic_osd_Show(int group, int region, int show, void *bitmap) {
  std::atomic<int> *h = slot(group, region);
  if (h == nullptr) return 0;
  const int handle = h->load();
  if (IMP_OSD_ShowRgn(handle, group, show) != 0) {
    IMP_LOG_ERR(kTag, "IMP_OSD_ShowRgn() error\n");
    return 0;
  }
  if (bitmap != nullptr) {
    IMPOSDRgnAttrData data{};
    data.picData.pData = bitmap;
    // A failed picture update is only logged: the result stays 1, since it reports the show or
    // hide step alone.
    if (IMP_OSD_UpdateRgnAttrData(handle, &data) != 0) IMP_LOG_ERR(kTag, "IMP_OSD_UpdateRgnAttrData() error\n");
  }
  return 1;
}

int ingenic_osd_DrawRECT(int group, int region, int x0, int y0, int x1, int y1, int colour) {
  std::atomic<int> *h = slot(group, region);
  if (h == nullptr) return -1;
  const int handle = h->load();
  IMPOSDRgnAttr a{};
  // The current attributes are read first so that what is not set below survives, such as the line
  // width given at creation (9 on the main stream, 3 on the sub stream). Visibility is not
  // touched; that is up to ingenic_osd_Show.
  if (IMP_OSD_GetRgnAttr(handle, &a) != 0) {
    LOG_E("nOsdGrpNun:%d, nRgnIndex:%d, IMP_OSD_GetRgnAttr failed", group, region);
    return -1;
  }
  a.type = OSD_REG_RECT;
  a.rect = {{x0, y0}, {x1, y1}};
  // The cast keeps the bits: 0xFF00FF00 arrives as a negative int and is stored as the same 32-bit
  // pattern.
  a.data.lineRectData.color = static_cast<uint32_t>(colour);
  if (IMP_OSD_SetRgnAttr(handle, &a) != 0) {
    LOG_E("nOsdGrpNun:%d, nRgnIndex:%d, IMP_OSD_SetRgnAttr failed", group, region);
    return -1;
  }
  return 1;
}
