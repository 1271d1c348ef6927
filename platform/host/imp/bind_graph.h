#pragma once
// The bind graph: which cell's output feeds which cell.
#include <imp/imp_common.h>

#include <utility>
#include <vector>

namespace imp_host {

class BindGraph {
 public:
  // Group counts of the devices, for checking cells.
  struct Limits {
    int fs, enc, ivs, osd;
  };
  explicit BindGraph(Limits limits) : limits_(limits) {}

  // 0, or -1 for an unknown or wrongly placed cell, a destination that already
  // has a source, or a binding that would close a loop.
  int bind(const IMPCell &src, const IMPCell &dst);
  // 0, or -1 when the pair is not bound.
  int unbind(const IMPCell &src, const IMPCell &dst);
  // The cells fed by src's output (its device, group and output).
  std::vector<IMPCell> destinations(const IMPCell &src) const;
  const std::vector<std::pair<IMPCell, IMPCell>> &edges() const { return edges_; }
  void clear() { edges_.clear(); }

 private:
  bool valid(const IMPCell &c) const;
  bool reaches(const IMPCell &from, const IMPCell &to) const;

  Limits limits_;
  std::vector<std::pair<IMPCell, IMPCell>> edges_;
};

inline bool same_cell(const IMPCell &a, const IMPCell &b) {
  return a.deviceID == b.deviceID && a.groupID == b.groupID && a.outputID == b.outputID;
}

}  // namespace imp_host
