#pragma once
// The alarm module's operations (behind its SDK commands).
//
// State: 0 uninitialised -> init -> 1 initialised (register, unregister and
// push work; events queue up, at most ten) -> start -> 2 running (events are
// dispatched) -> stop -> 1 -> uninit -> 0.
#include "alarm_event.h"

// Creates the subscriber map and the queue; pushes accepted. 0 (an initialised
// module is left as it is).
int alarm_handle_init();
// Stops the dispatch thread, frees the queue and every subscriber. 0.
int alarm_handle_uninit();
// Starts the dispatch thread "alarm_loop". 0; -1 unless initialised and not running.
int alarm_handle_start();
// Stops and joins the dispatch thread. 0.
int alarm_handle_stop();

// Subscribes name (at most eleven subscribers). 0; -1 before init, when full
// or when the name is taken.
int alarm_event_callback_register(alarm_event_callback callback, const char *name, int filter);
// 0 once name is no longer called; -1 before init or for an unknown name.
// A call already under way on the dispatch thread may still be finishing.
int alarm_event_callback_unregister(const char *name);
// Queues an event. 0 (also when pushes are switched off: the event is dropped
// silently); -1 before init, for NULL, or when ten events wait already (the
// new one is refused, the queued ones stay).
int alarm_event_push(const alarm_event *e);
// The last accepted event since init (zeros before the first). 0; -1 for NULL.
int alarm_event_get_last(alarm_event *out);
// Switches pushes on (1) or off (anything else). 0.
int alarm_event_set_push_flag(int flag);
