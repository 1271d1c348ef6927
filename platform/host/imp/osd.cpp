// OSD pool, group and region calls.
#include <imp/imp_osd.h>

#include "imp_host.h"
#include "media.h"

using imp_host::media;

namespace {

bool group_ok(int grp) { return grp >= 0 && grp < imp_host::kOsdGroups; }
// Reads the shared region table, so m.mu must be held. The range test has to come first, since it
// protects the index.
bool handle_ok(const imp_host::Media &m, IMPRgnHandle h) {
  return h >= 0 && h < imp_host::kOsdRegions && m.regions[h].used;
}

// A copy of the picture data of a region (nullptr when it has none).
std::shared_ptr<const std::vector<uint8_t>> copy_data(const IMPOSDRgnAttr &a, const void *data) {
  if (a.type != OSD_REG_PIC && a.type != OSD_REG_BITMAP) return nullptr;
  // Both corners belong to the rectangle: p0.x = 10 and p1.x = 19 make a width of 10.
  const int w = a.rect.p1.x - a.rect.p0.x + 1, h = a.rect.p1.y - a.rect.p0.y + 1;
  if (data == nullptr || w <= 0 || h <= 0) return nullptr;
  // Formats other than BGRA are counted at two bytes per pixel. A 10 x 4 BGRA picture therefore
  // needs 160 readable bytes at data.
  const size_t bpp = a.fmt == PIX_FMT_BGRA ? 4 : 2;
  const auto *p = static_cast<const uint8_t *>(data);
  // A new buffer is made each time instead of overwriting the last one, so a holder of the earlier
  // pointer keeps unchanged pixels.
  return std::make_shared<const std::vector<uint8_t>>(p, p + static_cast<size_t>(w) * h * bpp);
}

// A description of a known region type (an empty one has none).
bool type_ok(const IMPOSDRgnAttr &a) { return a.type >= OSD_REG_LINE && a.type <= OSD_REG_PIC; }

// Replaces the description and the pixels together; the caller holds m.mu. When there is nothing
// to copy, the old pixels are dropped and the update counter stays as it is.
void set_attr(imp_host::OsdRegion &r, const IMPOSDRgnAttr &a) {
  r.attr = a;
  r.data = copy_data(a, a.type == OSD_REG_PIC ? a.data.picData.pData : a.data.bitmapData);
  if (r.data) ++r.updates;
}

}  // namespace

// Only records the figure. IMP_OSD_CreateRgn limits regions by free slots, not by this size.
extern "C" int IMP_OSD_SetPoolSize(int size) {
  if (size <= 0) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  m.osd_pool_size = size;
  return 0;
}

// Needs a running system and a group that is not yet created; a second create fails and leaves the
// existing group untouched.
extern "C" int IMP_OSD_CreateGroup(int grpNum) {
  if (!group_ok(grpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.system_running || m.osd[grpNum].created) return -1;
  m.osd[grpNum] = imp_host::OsdGroup{};
  m.osd[grpNum].created = true;
  return 0;
}

extern "C" int IMP_OSD_DestroyGroup(int grpNum) {
  if (!group_ok(grpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.osd[grpNum].created) return -1;
  // The reset also clears the started flag and the group's registrations. The regions themselves
  // stay allocated until IMP_OSD_DestroyRgn.
  m.osd[grpNum] = imp_host::OsdGroup{};
  return 0;
}

// Starting an already started group succeeds again; only a group that was not created is refused.
extern "C" int IMP_OSD_Start(int grpNum) {
  if (!group_ok(grpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.osd[grpNum].created) return -1;
  m.osd[grpNum].started = true;
  return 0;
}

extern "C" int IMP_OSD_Stop(int grpNum) {
  // Registrations and their attributes survive a stop, so a later start finds them unchanged.
  if (!group_ok(grpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.osd[grpNum].created) return -1;
  m.osd[grpNum].started = false;
  return 0;
}

// A null prAttr is allowed and reserves an empty region that IMP_OSD_SetRgnAttr can describe
// later; a given one must have a known type. Returns -1 when all slots are in use.
extern "C" IMPRgnHandle IMP_OSD_CreateRgn(IMPOSDRgnAttr *prAttr) {
  if (prAttr != nullptr && !type_ok(*prAttr)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.system_running) return -1;
  // The lowest free slot becomes the handle, so the number of a destroyed region is soon handed
  // out again.
  for (int h = 0; h < imp_host::kOsdRegions; ++h) {
    if (m.regions[h].used) continue;
    m.regions[h] = imp_host::OsdRegion{};
    m.regions[h].used = true;
    if (prAttr != nullptr) set_attr(m.regions[h], *prAttr);
    return h;
  }
  return -1;
}

extern "C" void IMP_OSD_DestroyRgn(IMPRgnHandle handle) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!handle_ok(m, handle)) return;
  // Registrations must go along with the region. Otherwise the next region to get this handle
  // would already appear in the old groups, with the old attributes.
  for (auto &g : m.osd) g.regions.erase(handle);
  m.regions[handle] = imp_host::OsdRegion{};
}

// A region may be in several groups, but only once in each, and every registration has its own
// group attributes.
extern "C" int IMP_OSD_RegisterRgn(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!handle_ok(m, handle) || !group_ok(grpNum) || !m.osd[grpNum].created || m.osd[grpNum].regions.count(handle))
    return -1;
  // Without attributes the entry starts zeroed, so its show flag is 0 and it stays hidden until
  // IMP_OSD_ShowRgn or IMP_OSD_SetGrpRgnAttr changes that.
  m.osd[grpNum].regions[handle] = pgrAttr != nullptr ? *pgrAttr : IMPOSDGrpRgnAttr{};
  return 0;
}

extern "C" int IMP_OSD_UnRegisterRgn(IMPRgnHandle handle, int grpNum) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // The handle needs no range check here: it is only a key, and erasing an unknown key removes
  // nothing and gives -1.
  if (!group_ok(grpNum) || m.osd[grpNum].regions.erase(handle) == 0) return -1;
  return 0;
}

extern "C" int IMP_OSD_SetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // Checked in full before anything is changed, so a refused call leaves the region's old
  // attributes and pixels in place.
  if (!handle_ok(m, handle) || prAttr == nullptr || !type_ok(*prAttr)) return -1;
  set_attr(m.regions[handle], *prAttr);
  return 0;
}

// Any picture pointer in the result is the one the caller last supplied, not the address of the
// internal copy.
extern "C" int IMP_OSD_GetRgnAttr(IMPRgnHandle handle, IMPOSDRgnAttr *prAttr) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!handle_ok(m, handle) || prAttr == nullptr) return -1;
  *prAttr = m.regions[handle].attr;
  return 0;
}

extern "C" int IMP_OSD_UpdateRgnAttrData(IMPRgnHandle handle, IMPOSDRgnAttrData *prAttrData) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!handle_ok(m, handle) || prAttrData == nullptr) return -1;
  // Starts from the stored attributes so that rectangle, type and format stay. The new picture
  // must therefore fit the stored size and format, because copy_data works out the byte count from
  // them.
  IMPOSDRgnAttr a = m.regions[handle].attr;
  a.data = *prAttrData;
  set_attr(m.regions[handle], a);
  return 0;
}

extern "C" int IMP_OSD_SetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!group_ok(grpNum) || pgrAttr == nullptr) return -1;
  auto it = m.osd[grpNum].regions.find(handle);
  if (it == m.osd[grpNum].regions.end()) return -1;
  // Replaces the whole entry, including the show flag and layer, so a caller changing one field
  // should read the entry first.
  it->second = *pgrAttr;
  return 0;
}

extern "C" int IMP_OSD_GetGrpRgnAttr(IMPRgnHandle handle, int grpNum, IMPOSDGrpRgnAttr *pgrAttr) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!group_ok(grpNum) || pgrAttr == nullptr) return -1;
  auto it = m.osd[grpNum].regions.find(handle);
  if (it == m.osd[grpNum].regions.end()) return -1;
  *pgrAttr = it->second;
  return 0;
}

// Changes visibility in this one group only; the same region in other groups is unaffected.
extern "C" int IMP_OSD_ShowRgn(IMPRgnHandle handle, int grpNum, int showFlag) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!group_ok(grpNum)) return -1;
  auto it = m.osd[grpNum].regions.find(handle);
  if (it == m.osd[grpNum].regions.end()) return -1;
  it->second.show = showFlag ? 1 : 0;
  return 0;
}

namespace imp_host {

// Copies the pixels out under the lock, so the result stays valid after the region changes. Either
// output may be null; a region without pixels gives an empty vector and still returns true.
bool osd_region_data(int handle, std::vector<uint8_t> *data, uint64_t *updates) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!handle_ok(m, handle)) return false;
  const OsdRegion &r = m.regions[handle];
  if (data != nullptr) *data = r.data ? *r.data : std::vector<uint8_t>{};
  if (updates != nullptr) *updates = r.updates;
  return true;
}

}  // namespace imp_host
