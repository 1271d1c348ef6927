#pragma once
// app.json: the application's parameters and the start-up record filled from
// them. The file lives at "/mnt/config/json/app.json" with its backup
// "app.json.bck" (rewritten with the same text on every save) and the factory
// default "app.json.default" (only read).
#include "app_param.h"
#include "start_param.h"

// The process's one main_param record (zero at start). The main system keeps a
// pointer to its LED part, the recorder link to its app_param part.
main_param *main_param_instance();

// Built-in frame-ring sizes. No file carries them, so every load sets them.
void main_param_ring_default(shm_stream_param *rings);
// Built-in defaults of the capability set (camera, system, network parts).
// Fields without a default keep what they hold.
void main_param_capset_default(capset *caps);
// The built-in capability of encoder stream 0 (main) or 1 (sub).
venc_capset main_param_venc_default(int stream);
// Brings every encoder stream of the capability set inside the bounds its
// channel can run with (venc_bounds.h): an unknown payload type, a size, frame
// rate, bit rate or GOP length outside them takes the stream's built-in value
// (both sides of a size together). true when something changed.
bool main_param_capset_check(capset *caps);
// LED enable 1, the capability set's and app_param's built-in defaults.
// Fields without a default keep what they hold. NULL is ignored.
void main_param_all_default(main_param *p);

// Loads app.json into p: main file, else backup, else factory default, else the
// built-in defaults; always ends with both app.json and app.json.bck written,
// the capability set inside its bounds (main_param_capset_check).
// Returns 0 (-1 only for NULL).
int main_param_init(main_param *p);
// Writes p as app.json, then the same text as app.json.bck. 0, or -1 when the
// folder cannot be made or p is NULL.
int main_param_save(const main_param *p);
// main_param_save of the process's record. 0.
int main_handle_param_save();
// Deletes app.json and app.json.bck (the factory default stays). 0.
int main_param_remove();

// The APP_CMD_MAIN_PARAM_INIT handler: sets the four identity texts, loads the
// process's record and copies its capability set into record. 0; a NULL
// record prints "capset is NULL" on standard output and returns -1.
int main_handle_param_init(app_start_param *record);
