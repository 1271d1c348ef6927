#pragma once
// What both command buses are made of.
#include <cstdint>

// A bus handler: gets the code that was sent and the caller's argument
// unchanged (a record the caller owns for the call; results are written into
// it). Returns 0 or a positive value for success, a negative value for failure.
typedef int (*sdk_cmd_handler)(int code, void *argument);

// One bus row; dispatchable only when enabled is 1 and handler is set.
struct sdk_cmd_entry {
  uint32_t code;
  sdk_cmd_handler handler;
  uint32_t enabled;
};
