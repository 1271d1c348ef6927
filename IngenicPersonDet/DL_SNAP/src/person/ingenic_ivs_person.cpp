#include "ingenic_ivs_person.h"

#include <imp/imp_log.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "utils_log.h"

namespace {

constexpr const char *kTag = "ingenic_ivs_personDet";
constexpr int kMaxPoints = 8;  // points of a perimeter in the settings

// The point lists the kit holds, one per perimeter, kept until its exit. Each
// has room for a perimeter's most points, so a longer perimeter never moves a
// list the kit points into.
struct PointLists {
  std::mutex mu;
  std::array<std::array<IMPPoint, kMaxPoints>, IVS_PERSON_PERMS> lists{};
};

PointLists &point_lists() {
  static PointLists p;
  return p;
}

int perm_count(const personDet_info &s) { return std::clamp(s.permcnt, 0, IVS_PERSON_PERMS); }
int point_count(const det_area &a) { return std::clamp(a.pcnt, 0, kMaxPoints); }

// Clamps the settings' perimeter points into the snap size and fills the
// block's lists from them.
void fill_perms(personDet_info &s, IVSPersonParam &p, bool log) {
  PointLists &pl = point_lists();
  std::lock_guard lock(pl.mu);
  p.permcnt = perm_count(s);
  for (int i = 0; i < p.permcnt; ++i) {
    det_area &area = s.perms[i];
    const int n = point_count(area);
    std::array<IMPPoint, kMaxPoints> &list = pl.lists[i];
    p.perms[i].p = list.data();
    p.perms[i].pcnt = n;
    if (log) LOG_D("param.perms[%d].pcnt:%d", i, n);
    for (int j = 0; j < n; ++j) {
      det_point &pt = area.rect[j];
      if (pt.x >= s.width) pt.x = s.width - 1;
      if (pt.y >= s.height) pt.y = s.height - 1;
      list[j] = {pt.x, pt.y};
      if (log) LOG_D("param.perms[%d].p[%d].x:%d, param.perms[%d].p[%d].y:%d", i, j, pt.x, i, j, pt.y);
    }
  }
}

// Settings the kit can be given: a snap size and counts within the tables.
bool settings_fit(const personDet_info &s) {
  bool ok = s.width > 0 && s.height > 0 && s.permcnt >= 0 && s.permcnt <= IVS_PERSON_PERMS;
  for (int i = 0; ok && i < s.permcnt; ++i) ok = s.perms[i].pcnt >= 0 && s.perms[i].pcnt <= kMaxPoints;
  if (!ok) {
    LOG_E("[PersonDet] settings refused: size %d x %d, permcnt %d", s.width, s.height, s.permcnt);
  }
  return ok;
}

void fill_scalars(const personDet_info &s, IVSPersonParam &p) {
  p.ptime = s.ptime != 0 ? 1 : 0;
  p.skip_num = s.skip_num;
  p.width = s.width;
  p.height = s.height;
  p.sense = s.sense;
  p.detdist = s.detdist;
  p.enable_move = s.enable_move != 0 ? 1 : 0;
  p.enable_perm = s.enable_perm != 0 ? 1 : 0;
}

}  // namespace

int ingenic_IVS_PersonDet_Start(personDet_info *settings, IMPIVSInterface **interface) {
  if (settings == nullptr || interface == nullptr || !settings_fit(*settings)) return 0;
  IVSPersonParam block{};
  fill_scalars(*settings, block);
  fill_perms(*settings, block, false);
  *interface = PersonDetInterfaceInit(&block);
  if (*interface == nullptr) {
    IMP_LOG_ERR(kTag, "PersonDetInterfaceInit failed\n");
    LOG_E("[PersonDet] PersonDetInterfaceInit failed!\n");
    return 0;
  }
  const int ret = (*interface)->init((*interface));
  if (ret < 0) {
    IMP_LOG_ERR(kTag, "interface_init_err(%d)\n", ret);
    LOG_E("[PersonDet] interface_init_err(%d)\n", ret);
    // Not left half made: the next start makes it anew.
    PersonDetInterfaceExit(*interface);
    *interface = nullptr;
    return 0;
  }
  return 1;
}

int ingenic_IVS_PersonDet_Stop(IMPIVSInterface *interface) {
  if (interface == nullptr) return 0;
  interface->exit(interface);
  PersonDetInterfaceExit(interface);
  PointLists &pl = point_lists();
  std::lock_guard lock(pl.mu);
  for (auto &l : pl.lists) l = {};
  return 1;
}

int ingenic_IVS_PersonDet_Set(personDet_info *settings, IMPIVSInterface **interface) {
  if (settings == nullptr || interface == nullptr || *interface == nullptr || !settings_fit(*settings)) return 0;
  IMPIVSInterface *kit = *interface;
  IVSPersonParam block{};
  if (kit->getParam(kit, &block) < 0) {
    LOG_E("[PersonDet] getParam erro");
    return 0;
  }
  fill_scalars(*settings, block);
  block.permcnt = perm_count(*settings);
  LOG_D("width:%d, height:%d, skip_num:%d, ptime:%d, sense:%d, detdist:%d, enable_perm:%d, enable_move:%d, permcnt:%d",
        block.width, block.height, block.skip_num, block.ptime, block.sense, block.detdist, block.enable_perm,
        block.enable_move, block.permcnt);
  fill_perms(*settings, block, true);
  if (kit->setParam(kit, &block) < 0) {
    LOG_E("[PersonDet] setParam erro");
    return 0;
  }
  return 1;
}
