// Stand-in until pairing with the recorder is built: pairing cannot be
// started. Whoever builds pairing replaces this file.
#include "nvr_tx.h"

int NVR_Rf_PairStart() { return -1; }
