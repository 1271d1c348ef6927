#pragma once
// Pairing with the recorder (NVR_Rf_PairStart, transport slot 7, is declared
// with the other slots in nvr_tx.h). Both callbacks are handed to
// rf_start_pairing and run on the RF library's link thread.
void NVR_Rf_Pair_event_cb(int event, void *user_data);
void NVR_Rf_Pair_read_cb(void *user_data);
// Ends pairing: once the ids were stored, or after 300 checks 100 ms apart.
void NVR_Rf_Pair_Check_Result();
