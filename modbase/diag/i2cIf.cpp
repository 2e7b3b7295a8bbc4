#include "i2cIf.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "IoLib.h"
#include "Stdio.h"
#include "SysDefs.h"

namespace KOR_COM::ModBase::I2c {

namespace {

constexpr const char* kSourceFile = "i2cIf.cpp";

const SDevice kDevices[kDeviceCount] = {
    {"/I2C_1", 0x50, 0, 1, 256, 0},  {"/I2C_1", 0x51, 0, 1, 256, 0},  {"/I2C_1", 0x50, 0, 1, 256, 1},
    {"/I2C_1", 0x51, 0, 1, 256, 1},  {"/I2C_0", 0x50, 0, 2, 4096, 0}, {"/I2C_0", 0x51, 0, 2, 4096, 0},
};

void CriticalError(const char* info, int line) {
  Platform::printf("\n <Critical Error>\n - info: %s\n - file: %s\n - line: %d\n", info, kSourceFile, line);
}

enum EFormat { kText, kCode, kByte, kU16, kS16, kS88, kU88, kFloat32 };

struct SValueDef {
  const char* name;
  std::uint8_t page;  // 0xA0 or 0xA2
  std::uint8_t reg;
  std::uint8_t size;
  EFormat format;
  const char* const* codes;  // kCode: texts of the codes
  int codeCount;
};

const char* const kIdentifiers[] = {"Unknown", "GBIC", "SFF", "SFP"};
const char* const kEncodings[] = {"Unspecified", "8B10B", "4B5B", "NRZ", "Manchester"};

const SValueDef kValues[kValueIdCount] = {
    {"IDENTIFIER", 0xA0, 0, 1, kCode, kIdentifiers, 4},
    {"CONNECTOR", 0xA0, 0, 1, kByte, nullptr, 0},
    {"VENDOR NAME", 0xA0, 20, 16, kText, nullptr, 0},
    {"LENGTH_SMF_KM", 0xA0, 14, 1, kByte, nullptr, 0},
    {"LENGTH_SMF", 0xA0, 15, 1, kByte, nullptr, 0},
    {"VENDOR_PN", 0xA0, 40, 16, kText, nullptr, 0},
    {"VENDOR_SN", 0xA0, 68, 16, kText, nullptr, 0},
    {"DIAGNOSTIC_MONITORING_TYPE", 0xA0, 92, 1, kByte, nullptr, 0},
    {"TEMPERATURE", 0xA2, 96, 2, kS88, nullptr, 0},
    {"TEMPERATURE_SLOPE", 0xA2, 84, 2, kU88, nullptr, 0},
    {"TEMPERATURE_OFFSET", 0xA2, 86, 2, kS16, nullptr, 0},
    {"RXPWR4", 0xA2, 56, 4, kFloat32, nullptr, 0},
    {"RXPWR3", 0xA2, 60, 4, kFloat32, nullptr, 0},
    {"RXPWR2", 0xA2, 64, 4, kFloat32, nullptr, 0},
    {"RXPWR1", 0xA2, 68, 4, kFloat32, nullptr, 0},
    {"RXPWR0", 0xA2, 72, 4, kFloat32, nullptr, 0},
    {"RXPWRAD", 0xA2, 104, 2, kU16, nullptr, 0},
    {"VOLTAGE", 0xA2, 98, 2, kU16, nullptr, 0},
    {"VOLTAGE_SLOPE", 0xA2, 88, 2, kU88, nullptr, 0},
    {"VOLTAGE_OFFSET", 0xA2, 90, 2, kS16, nullptr, 0},
    {"TXPOWER", 0xA2, 102, 2, kU16, nullptr, 0},
    {"TXPOWER_SLOPE", 0xA2, 80, 2, kU88, nullptr, 0},
    {"TXPOWER_OFFSET", 0xA2, 82, 2, kS16, nullptr, 0},
    {"ENCODING", 0xA0, 11, 1, kCode, kEncodings, 5},
    {"LENGTH_2", 0xA0, 16, 1, kByte, nullptr, 0},
    {"LENGTH_3", 0xA0, 17, 1, kByte, nullptr, 0},
    {"VENDOR_PN", 0xA0, 40, 16, kText, nullptr, 0},
    {"VENDOR_REV", 0xA0, 56, 4, kText, nullptr, 0},
    {"CURRENT", 0xA2, 100, 2, kU16, nullptr, 0},
    {"CURRENT_SLOPE", 0xA2, 76, 2, kU88, nullptr, 0},
    {"CURRENT_OFFSET", 0xA2, 78, 2, kS16, nullptr, 0},
};

std::uint16_t BigEndian16(const std::uint8_t* b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

// Formats the raw bytes; answers the value as a number.
float Format(const SValueDef& def, const std::uint8_t* raw, char* text, std::size_t textSize) {
  float value = 0;
  switch (def.format) {
    case kText: {
      std::size_t used = 0;
      text[0] = '\0';
      for (std::uint8_t i = 0; i < def.size && used + 1 < textSize; ++i)
        used += static_cast<std::size_t>(std::snprintf(text + used, textSize - used, "%c", raw[i]));
      return 0;
    }
    case kCode:
      value = raw[0];
      if (raw[0] < def.codeCount)
        std::snprintf(text, textSize, "%s", def.codes[raw[0]]);
      else
        std::snprintf(text, textSize, "0x%02x", raw[0]);
      return value;
    case kByte: value = raw[0]; break;
    case kU16: value = BigEndian16(raw); break;
    case kS16: value = static_cast<std::int16_t>(BigEndian16(raw)); break;
    case kS88: value = static_cast<float>(static_cast<std::int16_t>(BigEndian16(raw))) / 256.0f; break;
    case kU88: value = static_cast<float>(BigEndian16(raw)) / 256.0f; break;
    case kFloat32: {
      const std::uint32_t bits = (static_cast<std::uint32_t>(raw[0]) << 24) | (static_cast<std::uint32_t>(raw[1]) << 16) |
                                 (static_cast<std::uint32_t>(raw[2]) << 8) | raw[3];
      std::memcpy(&value, &bits, sizeof value);
      break;
    }
  }
  std::snprintf(text, textSize, "%f", static_cast<double>(value));
  return value;
}

// Whether the slave at the device's address answers on its bus.
bool Answers(const char* bus, std::uint8_t address) {
  const int fd = Platform::open(bus, Platform::O_RDWR, 0);
  if (fd < 0) return false;
  std::uint8_t byte = 0;
  const bool ok = Platform::ioctl(fd, Platform::Abi::kI2cReset, Platform::Word{0}) == 0 &&
                  Platform::ioctl(fd, Platform::Abi::kI2cSetAddress, Platform::Word{address}) == 0 &&
                  Platform::ioctl(fd, Platform::Abi::kI2cSetRegister, Platform::Word{0}) == 0 &&
                  Platform::read(fd, &byte, 1) == 1;
  Platform::close(fd);
  return ok;
}

}  // namespace

const SDevice& Device(int number) { return kDevices[number >= 0 && number < kDeviceCount ? number : 0]; }

const char* ValueName(int valueId) { return valueId >= 0 && valueId < kValueIdCount ? kValues[valueId].name : nullptr; }

int Transfer(int device, std::uint32_t reg, std::uint8_t* data, std::uint32_t length, bool write) {
  if (device < 0 || device >= kDeviceCount) {
    Platform::printf("\n<Critical Error> - %s  (File: %s Line %d)", "Ic number to high", kSourceFile, __LINE__);
    return 5;
  }
  if (data == nullptr || length == 0) {
    Platform::printf("\nNullpointer or 0 Byte");
    return 5;
  }
  const SDevice& d = kDevices[device];
  if (reg + length > d.size) {
    Platform::printf("Mem out of Range, size max: %d size adressed: %d", static_cast<int>(d.size),
                     static_cast<int>(reg + length));
    return 5;
  }
  const int fd = Platform::open(d.name, Platform::O_RDWR, 0);
  if (fd < 0) return 5;
  bool ok = Platform::ioctl(fd, Platform::Abi::kI2cReset, Platform::Word{0}) == 0 &&
            Platform::ioctl(fd, Platform::Abi::kI2cSetChannel, Platform::Word{d.channel}) == 0 &&
            Platform::ioctl(fd, Platform::Abi::kI2cSetMode, Platform::Word{d.mode}) == 0 &&
            Platform::ioctl(fd, Platform::Abi::kI2cSetAddress, Platform::Word{d.address}) == 0 &&
            Platform::ioctl(fd, Platform::Abi::kI2cSetRegister, static_cast<Platform::Word>(reg)) == 0;
  if (ok) {
    const long moved = write ? Platform::write(fd, data, length) : Platform::read(fd, data, length);
    ok = moved == static_cast<long>(length);
  }
  Platform::close(fd);
  return ok ? 0 : 5;
}

int ReadValue(int transceiver, int valueId, char* text, std::size_t textSize, float& value, bool print) {
  value = 0;
  if (valueId < 0 || valueId >= kValueIdCount) {
    CriticalError("Value ID not supported (value above limit)", __LINE__);
    return 5;
  }
  const SValueDef& def = kValues[valueId];
  if (text == nullptr || textSize == 0) {
    Platform::printf("\nNullpointer or 0 Byte");
    return 5;
  }
  if (textSize < def.size) {
    CriticalError("Data Range Error", __LINE__);
    return 5;
  }
  if (def.size > kMaxValueSize) {
    CriticalError("Variable size too big", __LINE__);
    return 5;
  }
  if ((transceiver != 0 && transceiver != 1) || (def.page != 0xA0 && def.page != 0xA2)) {
    CriticalError("Unknown sfp modul", __LINE__);
    return 5;
  }
  const int device = transceiver * 2 + (def.page == 0xA2 ? 1 : 0);
  std::uint8_t raw[kMaxValueSize] = {};
  if (Transfer(device, def.reg, raw, def.size, false) != 0) return 5;
  value = Format(def, raw, text, textSize);
  if (print) Platform::printf("%-20s: %s\n", def.name, text);
  return 0;
}

int i2cScan(const char* device) {
  int found = 0;
  for (const char* bus : {"/I2C_0", "/I2C_1"}) {
    if (device != nullptr && std::strcmp(device, bus) != 0) continue;
    Platform::printf("\ni2cScan - Device %s, Slaves found @: ", bus);
    for (int address = 0; address < 128; ++address)
      if (Answers(bus, static_cast<std::uint8_t>(address))) {
        Platform::printf(" 0x%02x", address);
        ++found;
      }
  }
  Platform::printf("\n");
  return found;
}

}  // namespace KOR_COM::ModBase::I2c
