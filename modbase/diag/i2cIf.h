// The I2C read-out of the module's SFP transceivers (SFF-8472: page A0h at
// slave address 0x50, the diagnostics page A2h at 0x51) over the platform's
// I2C buses "/I2C_0" and "/I2C_1". Nothing in the start calls it; the
// transceiver folders of the diagnosis show preset values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KOR_COM::ModBase::I2c {

// One device of the table: bus, 7-bit address, the two mode bytes (bus mode
// and register width in bytes), memory size and the bus-switch channel.
struct SDevice {
  const char* name;
  std::uint8_t address;
  std::uint8_t mode;
  std::uint8_t registerWidth;
  std::uint32_t size;
  std::uint8_t channel;
};

inline constexpr int kDeviceCount = 6;
// 0, 1: transceiver 0 pages A0h, A2h; 2, 3: transceiver 1; 4, 5: the two
// 4096-byte devices of "/I2C_0".
const SDevice& Device(int number);

// Reads (write false) or writes length bytes of a device from register on:
// 0, or 5 on any failure (reported on the console).
int Transfer(int device, std::uint32_t reg, std::uint8_t* data, std::uint32_t length, bool write);

enum EValueId : int {
  IDENTIFIER = 0, CONNECTOR, VENDOR_NAME, LENGTH_SMF_KM, LENGTH_SMF, VENDOR_PN, VENDOR_SN,
  DIAGNOSTIC_MONITORING_TYPE, TEMPERATURE, TEMPERATURE_SLOPE, TEMPERATURE_OFFSET, RXPWR4, RXPWR3, RXPWR2,
  RXPWR1, RXPWR0, RXPWRAD, VOLTAGE, VOLTAGE_SLOPE, VOLTAGE_OFFSET, TXPOWER, TXPOWER_SLOPE, TXPOWER_OFFSET,
  ENCODING, LENGTH_2, LENGTH_3, VENDOR_PN_2, VENDOR_REV, CURRENT, CURRENT_SLOPE, CURRENT_OFFSET,
  kValueIdCount
};

// Values longer than this are refused.
inline constexpr std::uint32_t kMaxValueSize = 50;

// Reads one value of a transceiver (0 or 1) and formats it into text (of
// textSize bytes, which must hold the value's bytes); value gets it as a
// number (texts: 0). With print the text is also printed, prefixed by the
// value's name. 0, or 5 when the value cannot be read.
int ReadValue(int transceiver, int valueId, char* text, std::size_t textSize, float& value, bool print = false);
// The value's name ("TEMPERATURE" ...), null for an unknown id.
const char* ValueName(int valueId);

// Prints the addresses 0 to 127 that answer on the bus (both buses for
// null); answers how many answered.
int i2cScan(const char* device = nullptr);

}  // namespace KOR_COM::ModBase::I2c
