// No operations table is built in yet: every login is refused. The
// operations module defines g_pSetupCallBack and replaces this file.
#include "tlib_ops.h"

TlibOps *g_pSetupCallBack = nullptr;
