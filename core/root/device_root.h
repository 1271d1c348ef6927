#pragma once
// The device root: every absolute path of the camera's file system goes through
// here. With CAMD_ROOT set (a host run or a test) the path is placed under that
// folder; unset (the camera) it is returned unchanged.
#include <string>
#include <string_view>

namespace camd {

// The folder named by CAMD_ROOT, without a trailing slash; empty on the camera.
std::string device_root();

// True when a device root is in force (the host platform).
bool on_host();

// Maps one absolute camera path ("/mnt/config/json/app.json") to the file the
// process must open. Relative paths and empty strings are returned unchanged.
std::string root_path(std::string_view camera_path);

// Maps the camera paths inside a shell command line, so that
// "rm /tmp/*.upload.log" removes the copies under the device root. A path is a
// word (or the part of a word after '=', a quote or a redirection) that starts
// with one of the camera's top folders. A program named by absolute path in a
// program folder ("/bin/sync", "/sbin/hostapd") is the root's own when the
// root holds that file (a stand-in), else the machine's.
std::string root_cmd(std::string_view command_line);

// Inverse of root_path: a host path under the device root back to the camera's
// view ("/tmp/x"); paths outside the root are returned unchanged.
std::string camera_path(std::string_view host_path);

}  // namespace camd
