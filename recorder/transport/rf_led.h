#pragma once
// Shows an LED state: reads the main system's LED record and writes it back
// with the new state (the enable flag is kept as it is).
void NVR_led_state_set(int state);
