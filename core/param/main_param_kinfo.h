#pragma once
// Key-info table of app.json (the main_param record without its LED part).
#include "kinfo.h"

extern const kinfo main_param_kinfo[];
