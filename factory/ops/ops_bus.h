#pragma once
// One SDK bus call of an operations slot: a negative result is a failure,
// logged with the command's name as every slot logs it.
#include "sdk_cmd.h"
#include "utils_log.h"

#define OPS_BUS(code, arg) ::factory_ops::ops_bus_call((code), (arg), #code, __FUNCTION__, __LINE__)

namespace factory_ops {

// SDK_Cmd_Impl(code, arg); true on success. A failure logs
// "[function][line]SDK_Cmd_Impl: NAME Error, ERRCODE: %d" at level 1.
bool ops_bus_call(int code, void *arg, const char *name, const char *function, int line);

// The value of a length-delimited item as text: at most size - 1 bytes of it,
// terminated. Returns the number of bytes kept.
int ops_text(const char *value, int length, char *out, int size);

// True when value (length bytes) is exactly twelve hexadecimal digits.
bool ops_is_mac12(const char *value, int length);

}  // namespace factory_ops
