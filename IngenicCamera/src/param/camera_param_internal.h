#pragma once
// Shared between the files of the camera parameter library.
#include "camera_param.h"

// The capability parts every default fill takes its values from (zero until
// camera_param_init has kept a copy).
const camera_default_capset &camera_param_defaults_source();

// Every sub-record to its defaults, in memory only.
void camera_param_fill_defaults(camera_param *param);
