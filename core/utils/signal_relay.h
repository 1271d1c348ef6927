#pragma once
// Signals handled on a thread rather than in signal context. The handler that
// signal_relay_start installs only writes the signal's number to a pipe; a
// thread of the relay's own (every signal blocked on it) reads it and runs the
// work. So the work may log, take locks and end the process: none of it can
// deadlock on a lock that the interrupted thread holds (the logger's, the
// allocator's), and ending the process with _exit from there never runs static
// destructors under threads that still use what they free.
//
// The last relay started for a signal is the one that receives it, as with
// sigaction. A signal that arrives while the work runs waits in the pipe; the
// work may take it with signal_relay_take.
#include <initializer_list>

namespace camd {

using SignalWork = void (*)(int signo);

// Starts a relay for signals that runs work for each of them. Returns the
// relay's id (>= 0), or -1 when its pipe or thread cannot be made (nothing is
// installed then).
int signal_relay_start(std::initializer_list<int> signals, SignalWork work);

// A signal of relay id that arrived and has not been handed to its work yet,
// or 0 when there is none. Never waits. Only the relay's work calls it (it
// runs on the thread that reads the pipe).
int signal_relay_take(int id);

}  // namespace camd
