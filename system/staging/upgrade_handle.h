#pragma once
// Firmware staging of the system module: the staging partition mounted at
// "/mnt/npc/" receives the image, and a start marks it and restarts.

// Prepares the staging partition and writes the image path
// ("/mnt/npc/upgrade.bin", 21 bytes with the terminator) into path; 0 or -1.
int upgrade_handle_init(char *path);
// Marks the staged image and restarts (SDK_CMD_SYSTEM_REBOOT); -1 without a
// prior successful init.
int upgrade_handle_start();
