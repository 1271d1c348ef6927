#pragma once
// The board's boot as camd sees it: what is in place before camd starts (the
// board's kernel modules loaded, its device nodes present). main calls
// board_boot() first; the platform chosen when the build is configured
// implements it. On the camera the board's own boot did all of it before camd
// was started and the call does nothing; the host platform runs its boot steps
// there (platform/host/board). Later calls do nothing.
void board_boot();
