#include "I2cDevice.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "SysDefs.h"

namespace Host {

namespace {

using TSlaveKey = std::tuple<int, int, int>;  // bus, channel, address

struct SSlaves {
  std::mutex lock;
  std::map<TSlaveKey, std::vector<std::uint8_t>> memories;
};
SSlaves& Slaves() {
  static SSlaves* slaves = new SSlaves;  // used by descriptors until the process ends
  return *slaves;
}

class CI2cDescriptor : public CDescriptor {
 public:
  explicit CI2cDescriptor(int bus) : m_Bus(bus) {}
  long Read(void* buffer, std::size_t n) override { return Transfer(buffer, n, false); }
  long Write(const void* buffer, std::size_t n) override { return Transfer(const_cast<void*>(buffer), n, true); }
  int Ioctl(int request, Word argument) override {
    switch (request) {
      case Platform::Abi::kI2cReset:
        m_Channel = m_Address = 0;
        m_Register = 0;
        return 0;
      case Platform::Abi::kI2cSetChannel: m_Channel = static_cast<int>(argument); return 0;
      case Platform::Abi::kI2cSetMode: return 0;
      case Platform::Abi::kI2cSetAddress:
        if (argument < 0 || argument > 127) break;
        m_Address = static_cast<int>(argument);
        return 0;
      case Platform::Abi::kI2cSetRegister:
        if (argument < 0 || argument >= static_cast<Word>(Platform::Abi::kI2cSlaveMemory)) break;
        m_Register = static_cast<std::uint32_t>(argument);
        return 0;
      default:
        SetErrno(ENOTSUP);
        return -1;
    }
    SetErrno(EINVAL);
    return -1;
  }
  int PollFd(bool) const override { return -1; }

 private:
  long Transfer(void* buffer, std::size_t n, bool write) {
    if (buffer == nullptr && n != 0) {
      SetErrno(EFAULT);
      return -1;
    }
    SSlaves& slaves = Slaves();
    std::lock_guard<std::mutex> guard(slaves.lock);
    auto it = slaves.memories.find({m_Bus, m_Channel, m_Address});
    if (it == slaves.memories.end()) {
      SetErrno(ENXIO);  // no slave acknowledges the address
      return -1;
    }
    if (m_Register + n > it->second.size()) {
      SetErrno(EINVAL);
      return -1;
    }
    if (write)
      std::memcpy(it->second.data() + m_Register, buffer, n);
    else
      std::memcpy(buffer, it->second.data() + m_Register, n);
    m_Register += static_cast<std::uint32_t>(n);
    return static_cast<long>(n);
  }

  int m_Bus;
  int m_Channel = 0;
  int m_Address = 0;
  std::uint32_t m_Register = 0;
};

}  // namespace

bool IsI2cDevicePath(const std::string& name) { return name == "/I2C_0" || name == "/I2C_1"; }

std::shared_ptr<CDescriptor> OpenI2cDevice(const std::string& name) {
  if (!IsI2cDevicePath(name)) return nullptr;
  return std::make_shared<CI2cDescriptor>(name.back() - '0');
}

void ClearI2cSlaves() {
  SSlaves& slaves = Slaves();
  std::lock_guard<std::mutex> guard(slaves.lock);
  slaves.memories.clear();
}

bool SetI2cSlaveBytes(int bus, int channel, int address, std::uint32_t reg, const std::vector<std::uint8_t>& bytes) {
  if (bus < 0 || bus > 1 || address < 0 || address > 127 || reg + bytes.size() > Platform::Abi::kI2cSlaveMemory)
    return false;
  SSlaves& slaves = Slaves();
  std::lock_guard<std::mutex> guard(slaves.lock);
  std::vector<std::uint8_t>& memory = slaves.memories[{bus, channel, address}];
  memory.resize(Platform::Abi::kI2cSlaveMemory, 0);
  std::copy(bytes.begin(), bytes.end(), memory.begin() + reg);
  return true;
}

}  // namespace Host
