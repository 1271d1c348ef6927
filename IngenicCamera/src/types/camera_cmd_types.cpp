// The camera module's bus records are header-only; this unit checks that the
// header stands on its own.
#include "camera_cmd.h"
