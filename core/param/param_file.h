#pragma once
// The one way every parameter file of the system (app.json, camera.json,
// system.json, network.json, facture.json) is read and saved.
//
// Saving is crash-safe: the text goes to a temporary file in the same folder,
// is flushed to disk and renamed over the target, first the main file and then
// its backup. A crash or power cut at any point leaves each file whole, either
// the old text or the new one. Both files of a save are written under their
// files' locks, so two threads saving the same files at once cannot interleave
// (the main file and its backup end with the text of the same save).
//
// All paths are camera paths ("/mnt/config/json/app.json"); they are mapped
// through the device root inside.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace camd {

// Writes text to path, then to backup_path (NULL or "": no backup). Creates
// the folder of each file with mode 0775 when it is missing. Returns 0, or -1
// after logging the failure (a missing folder that cannot be made, a file that
// cannot be written); a failure on the main file does not stop the backup.
int param_file_save(const char *path, const char *backup_path, const std::string &text);

// The whole file as text, or nothing when it cannot be read or is longer than
// max_bytes (refused with a log line, never cut).
std::optional<std::string> param_file_read(const char *path, size_t max_bytes);

// The load chain shared by the parameter stores. The built-in defaults are set
// in memory once, before the first text is parsed, whichever file that is, so
// members missing from any file keep their defaults:
//  1. The main file exists: parse it over the defaults. Not parseable: log
//     "error json format...", delete the main file, and go on with the backup.
//     Then save.
//  2. Else the backup exists: parse it over the defaults. Parsed: log "config
//     file <backup> > <main> " and save. Not parsed: without a factory default
//     log "config file %s exist but broken, %s not exist." and save the
//     defaults; with one, log "config file %s exist but broken, %s exist." and
//     go on as in 3.
//  3. Else the factory default exists: parse it over the defaults. Parsed: log
//     "config file <default> > <main> " and save. Not parsed: log "error
//     default json format..." and save the defaults.
//  4. Nothing exists: set the defaults and save (unless save_when_none is
//     false).
// Nothing is saved before a text parsed or the chain ran out of files, so a
// broken main file never overwrites the backup. Every file looked at is logged
// (INFO) as "config file %s exist" or "config file %s not exist". A broken
// backup or factory default is left in place. Log lines name log_name as their
// function.
struct param_store {
  const char *log_name;      // function named in the log lines ("main_param_init")
  const char *main_path;     // "/mnt/config/json/app.json"
  const char *backup_path;   // "/mnt/config/json/app.json.bck"
  const char *default_path;  // "/mnt/config/json/app.json.default"
  size_t max_bytes;          // longest file read
  // Sets every member of the record to its built-in default, in memory only.
  std::function<void()> set_defaults;
  // Lays the text over the record; false when it is not a text of the record
  // (not JSON, or sections of other kinds). A false result must leave the
  // record untouched.
  std::function<bool(const char *text)> parse;
  // Saves the record (both files).
  std::function<void()> save;
  bool save_when_none = true;
};

// Where a load took the record from.
enum class param_source { main_file, backup_file, default_file, built_in };

param_source param_file_load(const param_store &store);

// For tests: called after the temporary file is written and flushed and
// before it is renamed over target (a camera path). Empty: nothing.
void param_file_set_rename_hook(std::function<void(const char *target)> hook);

}  // namespace camd
