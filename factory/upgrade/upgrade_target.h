#pragma once
// Completing an uploaded image: staging it, writing it where its file name
// says, recording its version and restarting.
#include <cstdint>

// Writes size bytes of data to path (a host path) in chunks of at most 32768
// bytes, pausing 50 ms before each, for at most 300 chunks. 1, or 0 when the
// file cannot be opened or written or data is left after 300 chunks.
int WriteFileToMemory(const char *path, const void *data, int size);

// The four targets; each gives 1 once the step that ends in the restart was
// reached, 0 when a step before it failed. path is the staging file (a camera
// path), version the image's version text.
int UpdateAppToPartition(const char *path);
int UpdateFwToPartition(const char *path, const char *version);
int UpdateKernelToPartition(const char *path, const char *version);
int UpdateUbootToPartition(const char *path, const char *version);

// Stages image (size bytes) and writes it to the target that file_name (at
// most 128 bytes, not necessarily terminated) selects. Returns the answer for
// the tool: "upgrade successful", "upgrade failed" (also for a version text
// that is no version, upgrade_version.h), or nullptr when the name holds no
// version text (nothing is answered). Whenever the upload fails, no staging
// file is left.
const char *upgrade_complete(const uint8_t *image, int size, const char *file_name);
