#pragma once
// Lower-MAC register numbers and bits that the radio half of the chip model uses.
#include <cstdint>

namespace camd::radio {

inline constexpr uint8_t kRegConfig2 = 0x01;
inline constexpr uint8_t kRegStatus = 0x02;
inline constexpr uint8_t kRegRfCh = 0x04;
inline constexpr uint8_t kRegDSlot = 0x07;
inline constexpr uint8_t kRegMasterId = 0x0C;
inline constexpr uint8_t kRegSlaveId = 0x0D;
inline constexpr uint8_t kRegTimeStatus = 0x13;
inline constexpr uint8_t kRegLmacId = 0x21;
inline constexpr uint8_t kRegConfig3 = 0x35;
inline constexpr uint8_t kRegConfig4 = 0x36;
inline constexpr uint8_t kRegRxFifoCtl = 0x7C;

// LMAC_STATUS
inline constexpr uint8_t kStatusTxSlot = 0x80;
inline constexpr uint8_t kStatusRx = 0x08;
inline constexpr uint8_t kStatusAck = 0x04;
inline constexpr uint8_t kStatusNack = 0x01;
// LMAC_TIME_STATUS
inline constexpr uint8_t kTimeBeacon = 0x80;
// LMAC_CONFIG3: bit 0 link lost (set by software, cleared by a beacon), mode bits
inline constexpr uint8_t kConfig3LinkLost = 0x01;
inline constexpr uint8_t kConfig3TxMode = 0x04;
inline constexpr uint8_t kConfig3RxMode = 0x02;
inline constexpr uint8_t kConfig3ModeMask = 0x06;
// LMAC_CONFIG4
inline constexpr uint8_t kConfig4TxMode = 0x08;
// Register 0x7C: RX FIFO flush (TX-mode and RX-mode bit)
inline constexpr uint8_t kRxFifoFlushBits = 0x30;

}  // namespace camd::radio
