#pragma once
// The trackers the pan/tilt control registers with the detectors: they turn
// a detection into SDK_CMD_SYSTEM_PTZ_TURN_CMD requests.

// Registers motion_tracker_back (type 0) and people_tracker_back; 0 or -1.
int register_tracker_back();
// The centre of the largest person: a grid tracking move.
int people_tracker_back(int x, int y);
// type 0 grid, 1 motion follow, 2 stepped (manual steps towards the centre
// of a 640 x 360 picture); other types do nothing.
int motion_tracker_back(int type, int dx, int dy, int tracking, int capture_lost);
