#pragma once
// The system parameter store: `SystemParam` in "/mnt/config/json/system.json"
// (with its copy system.json.bck and the read-only factory file
// system.json.default), its built-in defaults and its load chain. The device and
// ability sections are rebuilt from the build identity and the boot-loader
// environment at every load, whatever the file holds.
#include "kinfo.h"
#include "system_param_types.h"

inline constexpr const char *SYSTEM_PARAM_DIR = "/mnt/config/json/";
inline constexpr const char *SYSTEM_PARAM_FILE = "/mnt/config/json/system.json";
inline constexpr const char *SYSTEM_PARAM_FILE_BCK = "/mnt/config/json/system.json.bck";
inline constexpr const char *SYSTEM_PARAM_FILE_DEFAULT = "/mnt/config/json/system.json.default";
// At most this much of a parameter file is read.
inline constexpr int SYSTEM_PARAM_FILE_MAX = 10240;

// Loads the record through the load chain and saves it; keeps a copy of the
// build info for the defaults. -1 for a NULL argument, else 0.
int system_param_init(SystemParam *p, const SystemBuildInfo *build);

// Writes the record as JSON to system.json and system.json.bck. -1 when the
// folder is missing and cannot be made, else 0.
int system_param_save(const SystemParam *p);

// Fills every section with its default, then saves.
int system_param_all_default(SystemParam *p);

// The defaults of every section, in memory only.
void system_param_default_fill(SystemParam *p);
// The device section from the build info and the boot-loader environment
// ("id", "vsquashfs", "vuboot", "vkernel", "mac"); a variable that cannot be read
// leaves its field as it is.
void system_param_device_default(SystemDeviceInfo *device);
// The ability section from the build info.
void system_param_ability_default(SystemAbility *ability);

// The pan/tilt section's defaults.
SystemPtzParam system_param_ptz_default();

// Whether the motor can run the pan/tilt settings: a speed it takes, travels
// and steps no longer than an axis it drives.
bool system_ptz_param_ok(const SystemPtzParam &ptz);
// Settings of a loaded record that the board cannot run with (pan/tilt beyond
// the motor, a time zone outside UTC-12 to UTC+14) take their defaults, each
// logged. True when any did.
bool system_param_bound(SystemParam *p);

// The key table of SystemParam, in the file's key order.
extern const kinfo system_param_kinfo[];
