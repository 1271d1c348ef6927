#pragma once
// Shell commands: the command line runs through /bin/sh with a pipe opened for
// reading, and the call waits for it to end. Camera paths inside the line are
// mapped to the device root first (camd::root_cmd), so callers write the
// camera's own command lines ("rm /tmp/*.upload.log").
//
// Only fixed text belongs in these command lines. A value from outside (a
// setting, a network peer, a file) goes through the no-shell runners of
// prog_run.h instead.

// 0 once the command has ended (output discarded, exit status not looked at);
// -1 for NULL or when the pipe cannot be opened ("Fail to popen").
int exec_cmd(const char *cmd);

// out ends holding the first blank-separated word of the last output piece
// (pieces of at most min(size, 1024) - 1 characters) that holds a word.
// Returns strlen(out); -1 for NULL arguments, size <= 0, or when the pipe
// cannot be opened ("error, cannot popen cmd: %s\n").
int exec_cmd_ex(const char *cmd, char *out, int size);

// out (len bytes, len capped at 1024) ends holding the last output line, or
// its last piece when longer than len - 1. Returns strlen(out), or -1 as
// exec_cmd_ex.
int exec_cmd_ret(const char *cmd, char *out, int len);

// 0 when any output piece (255 characters at a time) contains pattern; -1 when
// none does, for NULL arguments, or when the pipe cannot be opened.
int exec_cmd_chstr_exist(const char *cmd, const char *pattern);
