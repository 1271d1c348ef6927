// The records of the system module are checked for size where they are declared;
// this unit makes sure every header compiles on its own.
#include "system_cmd.h"
#include "system_param_types.h"
