// The person-detection kit (see include/imp/imp_ivs_persondet.h).
#include <imp/imp_ivs_persondet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pixel_groups.h"
#include "test_picture.h"

namespace {

// Finds persons in an NV12 picture by clothing colour: chroma samples close to a fixed colour are
// marked and grouped, and groups with enough samples become boxes, largest first. A picture is
// judged on its own, so flushing has nothing to clear. The kit sits behind a table of function
// pointers, and its init must run before the pre-check, processing or result calls succeed.
// Processing overwrites the one result inside the kit, which callers see through the pointer they
// were given.
constexpr int kTolerance = 24;  // chroma steps around the clothing colour

struct PersonKit {
  IMPIVSInterface iface;  // first: the interface pointer is the kit's
  IVSPersonParam param;
  IVSPersonResult result;
  bool inited;
};
static_assert(std::is_standard_layout_v<PersonKit>);

PersonKit *kit_of(IMPIVSInterface *iface) { return reinterpret_cast<PersonKit *>(iface); }

// Both bytes of the pair must be close: 24 off in U and 0 in V passes, 25 off in either fails.
bool clothing(const uint8_t *uv) {
  return std::abs(uv[0] - imp_host::kPersonU) <= kTolerance && std::abs(uv[1] - imp_host::kPersonV) <= kTolerance;
}

void detect(PersonKit &k, const uint8_t *nv12, int w, int h) {
  IVSPersonResult &res = k.result;
  std::memset(&res, 0, sizeof res);
  const int cw = w / 2, ch = h / 2;  // chroma samples
  // Chroma follows the luma, and for an even w its rows are also w bytes long, two bytes per
  // sample. At width 640, sample 3 of row 2 is at 2 * 640 + 6 = 1286.
  const uint8_t *chroma = nv12 + static_cast<size_t>(w) * h;
  std::vector<uint8_t> mark(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      mark[static_cast<size_t>(y) * cw + x] = clothing(chroma + static_cast<size_t>(y) * w + 2 * x);
  std::vector<IVSPersonBox> found;
  for (const imp_host::CellGroup &g : imp_host::group_cells(std::move(mark), cw, ch)) {
    const int samples = static_cast<int>(g.cells.size());
    // Counts chroma samples, each of which stands for 2 x 2 pixels.
    if (samples < IVS_PERSON_MIN_SAMPLES) continue;
    IVSPersonBox b{};
    b.x0 = 2 * g.x0;
    b.y0 = 2 * g.y0;
    // Ends are inclusive, so samples 10 to 19 become pixels 20 to 39.
    b.x1 = 2 * g.x1 + 1;
    b.y1 = 2 * g.y1 + 1;
    // The share of the box that is marked: 150 samples in a box of 10 x 20 samples give 0.75.
    b.confidence = static_cast<float>(samples) / static_cast<float>((g.x1 - g.x0 + 1) * (g.y1 - g.y0 + 1));
    found.push_back(b);
  }
  auto area = [](const IVSPersonBox &b) { return int64_t{b.x1 - b.x0 + 1} * (b.y1 - b.y0 + 1); };
  // Sorting before the cut at IVS_PERSON_MAX keeps the largest boxes; equal ones stay in group
  // order.
  std::stable_sort(found.begin(), found.end(), [&](const auto &a, const auto &b) { return area(a) > area(b); });
  for (const IVSPersonBox &b : found) {
    if (res.count == IVS_PERSON_MAX) break;
    res.box[res.count++] = b;
  }
}

// The size test ensures the chroma plane is there: 640 x 360 needs 345600 bytes. Two pixels each
// way is the least that yields a chroma sample.
bool frame_ok(const IMPFrameInfo *frame) {
  return frame != nullptr && frame->virAddr != 0 && frame->width >= 2 && frame->height >= 2 &&
         frame->pixfmt == PIX_FMT_NV12 && frame->size >= frame->width * frame->height * 3 / 2;
}

int kit_init(IMPIVSInterface *iface) {
  kit_of(iface)->inited = true;
  return 0;
}
// Frees nothing; the kit can be initialised again until PersonDetInterfaceExit deletes it.
void kit_exit(IMPIVSInterface *iface) { kit_of(iface)->inited = false; }
int kit_pre(IMPIVSInterface *iface, IMPFrameInfo *frame) { return kit_of(iface)->inited && frame_ok(frame) ? 0 : -1; }
int kit_process(IMPIVSInterface *iface, IMPFrameInfo *frame) {
  // Refusing here, before detect() clears it, leaves the previous result untouched.
  if (kit_pre(iface, frame) < 0) return -1;
  detect(*kit_of(iface), reinterpret_cast<const uint8_t *>(frame->virAddr), static_cast<int>(frame->width),
         static_cast<int>(frame->height));
  return 0;
}
int kit_get_result(IMPIVSInterface *iface, void **result) {
  if (result == nullptr || !kit_of(iface)->inited) return -1;
  *result = &kit_of(iface)->result;
  return 0;
}
int kit_release_result(IMPIVSInterface *iface, void *result) {
  // Called with the address of the caller's result pointer.
  void *r = result != nullptr ? *static_cast<void **>(result) : nullptr;
  // A null argument leaves r null, which cannot equal the result's address, so it fails like a
  // foreign pointer.
  return r == &kit_of(iface)->result ? 0 : -1;
}
int kit_get_param(IMPIVSInterface *iface, void *param) {
  if (param == nullptr) return -1;
  std::memcpy(param, &kit_of(iface)->param, sizeof(IVSPersonParam));
  return 0;
}
int kit_set_param(IMPIVSInterface *iface, void *param) {
  if (param == nullptr) return -1;
  IVSPersonParam p;
  std::memcpy(&p, param, sizeof p);
  if (p.width <= 0 || p.height <= 0 || p.permcnt < 0 || p.permcnt > IVS_PERSON_PERMS) return -1;
  kit_of(iface)->param = p;
  return 0;
}
int kit_flush(IMPIVSInterface *) { return 0; }

}  // namespace

// Unusable parameters give null before anything is allocated. The new kit is not yet initialised;
// IMP_IVS_CreateChn runs the table's init.
extern "C" IMPIVSInterface *PersonDetInterfaceInit(void *param) {
  if (param == nullptr) return nullptr;
  IVSPersonParam p;
  std::memcpy(&p, param, sizeof p);
  if (p.width <= 0 || p.height <= 0 || p.permcnt < 0 || p.permcnt > IVS_PERSON_PERMS) return nullptr;
  auto *k = new PersonKit{};
  k->param = p;
  k->iface = {&k->param,          static_cast<int>(sizeof(IVSPersonParam)),
              PIX_FMT_NV12,       kit_init,
              kit_exit,           kit_pre,
              kit_process,        kit_get_result,
              kit_release_result, kit_get_param,
              kit_set_param,      kit_flush};
  return &k->iface;
}

// Destroy the channel first, since IMP_IVS_DestroyChn still calls exit through this pointer.
// Result pointers handed out earlier end with the kit.
extern "C" void PersonDetInterfaceExit(IMPIVSInterface *inteface) {
  if (inteface == nullptr) return;
  delete kit_of(inteface);
}
