#pragma once
// The APP command list: the application core's ten commands, all dispatched
// by main_cmd_impl.

// Registers the APP command list (main_cmd_register). 0.
int app_globle_prerare();
// Registers the ten rows, in table order, on the APP bus. 0.
int main_cmd_register();
// The APP list's dispatch function. Unknown codes (outside 0xE00-0xE0B, 0xE07,
// 0xE0A) log "unknow cmd:0x%x" and return -1; 0xE06 returns -1 silently.
int main_cmd_impl(int code, void *argument);
