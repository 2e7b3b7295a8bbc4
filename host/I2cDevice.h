// I2C buses of the host: "/I2C_0" and "/I2C_1". A descriptor selects a
// slave by ioctl (kI2c... in SysDefs.h: reset, bus channel, mode, 7-bit
// address, register) and reads or writes bytes of the slave's memory from
// the selected register on. The slaves and their memory come from the board
// description ("i2c.<bus>.<channel>.<address>[.<register>] = hex:..."); a
// slave that is not described does not answer (ENXIO).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKernel.h"

namespace Host {

bool IsI2cDevicePath(const std::string& name);
std::shared_ptr<CDescriptor> OpenI2cDevice(const std::string& name);

// The board description's slaves: all forgotten, or bytes stored at a
// register of one slave (which then answers; its memory is 4096 bytes).
void ClearI2cSlaves();
bool SetI2cSlaveBytes(int bus, int channel, int address, std::uint32_t reg, const std::vector<std::uint8_t>& bytes);

}  // namespace Host
