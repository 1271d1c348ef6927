#pragma once
// One command table: the row of code n lives at index n. Both buses use it.
// The tables are filled at start-up before any module thread runs and read
// afterwards without a lock. Internal to the bus.
#include <array>
#include <cstdint>

#include "sdk_cmd_types.h"

namespace camd::bus {

template <int Rows>
class CmdTable {
 public:
  // Writes {code, handler, enabled} into row [code]. -1 (nothing written) for a
  // code outside the table.
  int set(int code, sdk_cmd_handler handler, int enabled) {
    if (!fits(code)) return -1;
    rows_[code] = sdk_cmd_entry{static_cast<uint32_t>(code), handler, static_cast<uint32_t>(enabled)};
    return 0;
  }
  // Clears the handler and the enabled flag; the code field stays.
  int clear(int code) {
    if (!fits(code)) return -1;
    rows_[code].handler = nullptr;
    rows_[code].enabled = 0;
    return 0;
  }
  // The handler of a dispatchable row for code, or NULL: the row must carry
  // this code, be enabled (1) and have a handler.
  sdk_cmd_handler find(int code) const {
    if (!fits(code)) return nullptr;
    const sdk_cmd_entry &row = rows_[code];
    if (row.code != static_cast<uint32_t>(code) || row.enabled != 1) return nullptr;
    return row.handler;
  }

  static constexpr bool fits(int code) { return code >= 0 && code < Rows; }

 private:
  std::array<sdk_cmd_entry, Rows> rows_{};
};

}  // namespace camd::bus
