#pragma once
// How the command runners read a child's output. Shared by the shell runners
// (exec_cmd.h) and the no-shell runners (prog_run.h), so both collect output
// the same way. Internal to this folder.
#include <cstdio>

namespace camd::detail {

// Reads and discards everything.
void pipe_drain(FILE *f);
// Reads pieces of at most min(size, 1024) - 1 characters; each piece that holds
// a word overwrites out with its first blank-separated word. out is cleared
// first. Returns strlen(out). size must be positive.
int pipe_first_word_of_last_piece(FILE *f, char *out, int size);
// Reads pieces of at most min(len, 1024) - 1 characters, each copied over out,
// so out ends holding the last line (or its last piece). out is cleared first.
// Returns strlen(out). len must be positive.
int pipe_last_piece(FILE *f, char *out, int len);
// True when a piece of at most 255 characters contains pattern; stops at the
// first hit.
bool pipe_has_pattern(FILE *f, const char *pattern);

}  // namespace camd::detail
