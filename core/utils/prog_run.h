#pragma once
// Running a program without a shell: the program and each argument are
// separate strings handed to exec unchanged, so no quoting, globbing or word
// splitting ever happens. Every value from outside (a setting, a network peer,
// a file) that a command needs goes through these runners, never through the
// shell runners of exec_cmd.h.
//
// argv[0] is the program: a bare name is looked up on PATH (the host's
// stand-ins come first there); an absolute path is a camera path and is mapped
// into the device root (camd::root_path). The other arguments are passed as
// they are: a caller that passes a camera path maps it with camd::root_path.
// The program's standard output is collected like the shell runners collect
// it; its standard error and standard input are those of camd.
//
// A run can be given a time limit. When the program has not ended (closed its
// output and exited) within it, the program and whatever it started in its
// process group are killed, and the run fails as one whose program could not
// be started: nothing of its output is kept.
#include <chrono>
#include <string>
#include <vector>

namespace camd {

using prog_args = std::vector<std::string>;

// How long a run may take; prog_no_limit (zero): as long as the program runs.
using prog_limit = std::chrono::milliseconds;
inline constexpr prog_limit prog_no_limit{0};

// Runs the program and waits for it. Returns its exit status (0-255), or -1
// when argv is empty, the program cannot be started, it died of a signal or
// it ran out of its limit. When output is not NULL it receives everything the
// program printed (nothing after a run out of its limit).
int prog_run(const prog_args &argv, std::string *output = nullptr, prog_limit limit = prog_no_limit);

// As exec_cmd_ex: out ends holding the first word of the last output piece
// that holds a word; returns strlen(out), or -1 (out empty) for bad arguments,
// when the program cannot be started or when it ran out of its limit. The exit
// status is not looked at.
int prog_run_ex(const prog_args &argv, char *out, int size, prog_limit limit = prog_no_limit);

// As exec_cmd_ret: out ends holding the last output line; returns strlen(out),
// or -1 for bad arguments or when the program cannot be started.
int prog_run_ret(const prog_args &argv, char *out, int len);

// As exec_cmd_chstr_exist: 0 when the output contains pattern, else -1.
int prog_run_chstr_exist(const prog_args &argv, const char *pattern);

}  // namespace camd
