#pragma once
// The lower-MAC register shadow: a copy of the LMAC registers that lets single
// bit fields be changed without reading the chip.
//
// Register writes from several threads (the link thread, option setters on the
// caller's thread, the chip initialisation) are serialised here: one lock
// covers the shadow's read-modify-write and the chip write that follows, so a
// field written on one thread never undoes a field written on another.
#include <cstdint>

#include "lmac/lmac_regs.h"

// Clears the shadow and reads the registers it mirrors from the chip.
void lmac_shadow_load();

// Writes a register or a field of it (see RfRegIndex): the shadow word with the
// field replaced goes to the chip. 0, or -1 when the value does not fit the
// field, the access length is not 1, 2 or 4, or the register is outside the
// map; the chip write's own result is not returned.
int mac_reg_write(RfRegIndex index, uint32_t value);
// Reads a register or a field from the shadow. Bits 0-2 of LMAC_CONFIG3,
// LMAC_PLCP_OFFSET and LMAC_SLOT_NUM are read from the chip first. 0xFFFFFFFF
// for a bad access length or a register outside the map.
uint32_t mac_reg_read(RfRegIndex index);

// Clear (0) and set (1) LMAC_CONFIG2 bits 5 and 4, in that order. Register
// set-up and every hopping-table or channel-map access run between the two.
void lmac_config2_clear_bits54();
void lmac_config2_set_bits54();

// Named fields.
inline constexpr RfRegIndex kIdxMasterId = rf_reg_index(4, 0, 0, LMAC_MASTER_ID);
inline constexpr RfRegIndex kIdxConfig3Bit0 = rf_reg_index(1, 1, 0, LMAC_CONFIG3);
inline constexpr RfRegIndex kIdxConfig3Bit1 = rf_reg_index(1, 1, 1, LMAC_CONFIG3);
inline constexpr RfRegIndex kIdxConfig3Bit2 = rf_reg_index(1, 1, 2, LMAC_CONFIG3);
inline constexpr RfRegIndex kIdxPlcpOffset = rf_reg_index(2, 0, 0, LMAC_PLCP_OFFSET);
inline constexpr RfRegIndex kIdxSlotNum = rf_reg_index(2, 0, 0, LMAC_SLOT_NUM);
inline constexpr RfRegIndex kIdxConfig2Bit5 = rf_reg_index(1, 1, 5, LMAC_CONFIG2);
inline constexpr RfRegIndex kIdxConfig2Bit4 = rf_reg_index(1, 1, 4, LMAC_CONFIG2);
inline constexpr RfRegIndex kIdxBeaconPowerLevel = rf_reg_index(1, 3, 0, LMAC_BEACON_POWER);
inline constexpr RfRegIndex kIdxBeaconPowerTrim = rf_reg_index(1, 3, 3, LMAC_BEACON_POWER);
inline constexpr RfRegIndex kIdxAckPowerLevel = rf_reg_index(1, 3, 0, LMAC_ACK_POWER);
inline constexpr RfRegIndex kIdxAckPowerTrim = rf_reg_index(1, 3, 3, LMAC_ACK_POWER);
static_assert(kIdxMasterId == 0x0400000C && kIdxConfig3Bit0 == 0x01010035 && kIdxConfig2Bit4 == 0x01010401 &&
              kIdxBeaconPowerLevel == 0x0103002B && kIdxBeaconPowerTrim == 0x0103032B);
