// Stand-in until the factory operations are built: the identity is passed on
// as stored (the decomposition's own answer when it cannot read its pattern).
// The operations module defines DecompositionUid and removes this file.
#include <cstdio>

#include "facture_peers.h"

int DecompositionUid(int, const char *uid, char *out) {
  std::snprintf(out, 64, "%s", uid != nullptr ? uid : "");
  return -1;
}
