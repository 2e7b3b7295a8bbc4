// The hardware description reader over a host board description taken from
// the input: 4 bytes FPGA word, then records of (id u16, length u16, bytes).
// A length of 0xFFFF stands for a record longer than 16 bits can count.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "CComDOHdf.h"
#include "InProcessHost.h"

namespace {
using namespace KOR_COM::ModBase;

class CInputUbr : public IUbrSource {
 public:
  CInputUbr(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    if (size >= 4) {
      std::memcpy(&m_Fpga, data, 4);
      m_HasFpga = true;
      pos = 4;
    }
    while (pos + 4 <= size) {
      const std::uint32_t id = data[pos] | (data[pos + 1] << 8);
      std::size_t length = data[pos + 2] | (data[pos + 3] << 8);
      pos += 4;
      std::vector<std::uint8_t>& record = m_Records[id];
      if (length == 0xFFFF) {
        record.assign(0x10000, 'L');
        continue;
      }
      if (length > size - pos) length = size - pos;
      record.assign(data + pos, data + pos + length);
      pos += length;
    }
  }
  int ReadFpgaVersion(std::uint32_t* version) override {
    if (!m_HasFpga) return -1;
    *version = m_Fpga;
    return 0;
  }
  int GetComUBRdetail(std::uint32_t id, const std::uint8_t** record, std::uint32_t* length) override {
    auto it = m_Records.find(id);
    if (it == m_Records.end()) return -1;
    // An empty record: a null pointer from the host.
    *record = it->second.empty() ? nullptr : it->second.data();
    *length = static_cast<std::uint32_t>(it->second.size());
    return 0;
  }

 private:
  std::uint32_t m_Fpga = 0;
  bool m_HasFpga = false;
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_Records;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool bound = (Host::BindInProcess(), true);
  (void)bound;
  CInputUbr source(data, size);
  CComDOHdf hdf;
  hdf.ReadUBR(source);
  // Every text the description hands out ends within its record.
  for (const char* text : {hdf.GetKernelVersion(), hdf.GetPcbType(), hdf.GetCnum(), hdf.GetBfnum()}) {
    if (text != nullptr) (void)std::strlen(text);
  }
  return 0;
}
