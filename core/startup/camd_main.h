#pragma once
// The start-up of camd up to the point where it only sleeps: APP list,
// app.json into the start-up record, module bring-up, main system and
// recorder link. 0, or -1 (after its log line) when an APP step fails.
int camd_start();
