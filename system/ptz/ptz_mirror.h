#pragma once
// The picture's mirror/flip mode (0 none, 1 mirror, 2 flip, 3 both) from the
// camera module; 0, after an ERROR line, when the camera does not answer.
int ptz_mirror_mode();
