/*
 * Keeps the bindings as a list of source and destination pairs. bind adds a pair only after
 * checking both cells, their roles, that the destination has no source yet and that no loop would
 * close. The recursive walk in reaches relies on this, since it has no other guard against going
 * round for ever.
 */
#include "bind_graph.h"

namespace imp_host {

bool BindGraph::valid(const IMPCell &c) const {
  if (c.outputID != 0 || c.groupID < 0) return false;
  switch (c.deviceID) {
    case DEV_ID_FS: return c.groupID < limits_.fs;
    case DEV_ID_ENC: return c.groupID < limits_.enc;
    case DEV_ID_IVS: return c.groupID < limits_.ivs;
    case DEV_ID_OSD: return c.groupID < limits_.osd;
    default: return false;
  }
}

bool BindGraph::reaches(const IMPCell &from, const IMPCell &to) const {
  if (same_cell(from, to)) return true;
  for (const IMPCell &next : destinations(from))
    if (reaches(next, to)) return true;
  return false;
}

int BindGraph::bind(const IMPCell &src, const IMPCell &dst) {
  if (!valid(src) || !valid(dst)) return -1;
  if (src.deviceID == DEV_ID_ENC || dst.deviceID == DEV_ID_FS) return -1;
  for (const auto &e : edges_)
    if (same_cell(e.second, dst)) return -1;
  // The search starts at dst, because a path from there to src would be closed by the new edge. It
  // also refuses a cell bound to itself.
  if (reaches(dst, src)) return -1;
  edges_.emplace_back(src, dst);
  return 0;
}

int BindGraph::unbind(const IMPCell &src, const IMPCell &dst) {
  for (auto it = edges_.begin(); it != edges_.end(); ++it) {
    if (same_cell(it->first, src) && same_cell(it->second, dst)) {
      edges_.erase(it);
      return 0;
    }
  }
  return -1;
}

std::vector<IMPCell> BindGraph::destinations(const IMPCell &src) const {
  std::vector<IMPCell> out;
  for (const auto &e : edges_)
    if (same_cell(e.first, src)) out.push_back(e.second);
  return out;
}

}  // namespace imp_host
