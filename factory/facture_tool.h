#pragma once
// The factory tool program "/opt/ipnc/VD_Factory_Tools" as the flash-environment
// slots. The program is started without a shell: the key and the value reach it
// as one argument each, whatever characters they hold.

// Each call of the tool is bounded by a few seconds: a tool that has not ended
// by then is killed and the call fails as one whose tool could not be started.

// Runs "VD_Factory_Tools key value" and discards its output; always 0.
int facture_ToolWrite(const char *key, const char *value);

// Runs "VD_Factory_Tools key"; out (size bytes) receives the first word of the
// tool's last output line, for example "mac:00:12:41:00:00:01", cut at its
// first byte that is not printable ASCII. Returns the length of that text, or
// -1 (out empty) when the tool cannot be started, runs out of its time or an
// argument is unusable (NULL key or out, size below 1).
int facture_ToolRead(const char *key, char *out, int size);
