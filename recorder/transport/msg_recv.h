#pragma once
// The short-message receive task: reads the recorder's short messages from
// the RF library, keeps only those of the paired recorder (g_rf_master_id)
// whose CRC word matches, and hands their content (the piece of the recorder's
// packet stream behind the CRC word) to the receive callback.

#include <cstdint>

// The receive path of the protocol side: content bytes of one checked message.
using rf_msg_recv_cb = void (*)(const void *data, int len);

// Sets the callback the task calls (nullptr: messages are checked and dropped).
void QorMdev_Rf_Set_Recv_Cb(rf_msg_recv_cb cb);

// The task's body (a pthread start routine; arg unused). Runs until
// QorMdev_Rf_Message_Recv_Stop (once stopped, it does not start again); in the
// product it runs for the rest of the process.
void *QorMdev_Rf_Message_Recv_Task(void *arg);
// Asks the task to end after the receive in progress returns.
void QorMdev_Rf_Message_Recv_Stop();

// Checks one short message of len bytes as received from src_id and, when it
// passes, calls the callback with its content. Logs and drops a message of
// another sender, of fewer than 4 bytes or with a wrong CRC word. The task
// calls it for each message received. 0 passed on, -1 dropped.
int QorMdev_Rf_Message_Check(const void *msg, int len, uint32_t src_id);
