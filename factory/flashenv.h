#pragma once
// Access to the boot loader's environment variables ("mac", "id", "vsquashfs",
// "vkernel", "vuboot", "sdupdatever", ...). It goes through a table of two
// slots so that the way the variables are reached can be swapped; on the camera
// the slots run the factory tool program.

struct FlashEnvOps {
  // Slot 0: sets key to value.
  int (*write)(const char *key, const char *value);
  // Slot 1: reads key into out (size bytes) and returns the length of the text
  // left in out, or -1.
  int (*read)(const char *key, char *out, int size);
};

// The table in force; points at the factory tool slots from the start.
extern const FlashEnvOps *g_pFlashEnvBack;

// Calls slot 0 and returns its result; -1 when there is no table. The two
// trailing integers are not used (callers pass 0).
int vd_api_flashenv_write(const char *key, const char *value, int, int);

// Calls slot 1 and returns its result: the length of the text in out, or -1.
// The text is the tool's "key:value" line (its first word), so callers clear
// out first and look for the key followed by ':' in it (see flashenv_value).
int vd_api_flashenv_read(const char *key, char *out, int size, int);

// The value after the "key:" marker at the start of a text read by
// vd_api_flashenv_read, or nullptr when the marker is missing (the tool printed
// nothing, an error word, or another variable).
const char *flashenv_value(const char *key, const char *text);
