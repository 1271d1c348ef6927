#pragma once
// The firmware receiver: a TCP server on port 3000 through which the factory
// tool sends one firmware image at a time in numbered packets. The image is
// assembled in memory, staged as "/tmp/upgrade.bin", written to the flash
// partition its file name selects (or handed to the system module's staging),
// its version recorded in the flash environment, and the camera restarts.

inline constexpr int FACTURE_UPGRADE_PORT = 3000;
inline constexpr const char *FACTURE_UPGRADE_STAGING = "/tmp/upgrade.bin";

// Sets the staging path. 1.
int facture_UpgradeInit();
// Starts the receiver thread (once; a second start while it runs does
// nothing). 1, or 0 when the thread cannot be made.
int facture_UpgradeStart();
// Ends the receiver thread (an image in assembly is lost) and waits for it,
// so port 3000 is free when it returns. 1.
int facture_UpgradeStop();
// Nothing. 1.
int facture_UpgradeExit();
