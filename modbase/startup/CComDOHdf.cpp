#include "CComDOHdf.h"

#include <cstring>

#include "CallError.h"
#include "MemMgmt.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"

namespace KOR_COM::ModBase {

namespace {
class CHostUbrSource : public IUbrSource {
 public:
  int ReadFpgaVersion(std::uint32_t* version) override { return ModuleEntry::HostReadFpgaVersion(version); }
  int GetComUBRdetail(std::uint32_t recordId, const std::uint8_t** record, std::uint32_t* length) override {
    return ModuleEntry::HostGetComUBRdetail(recordId, record, length);
  }
};

// A record's text: at most length bytes, up to the first zero byte.
std::string BoundedText(const std::uint8_t* record, std::uint32_t length) {
  const char* text = reinterpret_cast<const char*>(record);
  return std::string(text, ::strnlen(text, length));
}
}  // namespace

IUbrSource& HostUbrSource() {
  static CHostUbrSource source;
  return source;
}

CComDOHdf* CComDOHdf::GetInstance() {
  static CComDOHdf* instance = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) CComDOHdf;
  return instance;
}

bool CComDOHdf::ReadUBR() { return ReadUBR(HostUbrSource()); }

bool CComDOHdf::ReadText(IUbrSource& source, std::uint32_t id, SText& out, const char* nullTrace) {
  const std::uint8_t* record = nullptr;
  std::uint32_t length = 0;
  out = SText();
  if (source.GetComUBRdetail(id, &record, &length) != 0) record = nullptr;
  if (record == nullptr) {
    TracePrintf("%s", nullTrace);
    return true;
  }
  // The description keeps 16-bit lengths: a longer record is not stored.
  if (length == 0 || length > 0xFFFF) {
    TracePrintf("Retrieving UBR rec ID %02i failed!  [prt:=%lx, len:=%lu]", static_cast<int>(id),
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(record)),
                static_cast<unsigned long>(length));
    return false;
  }
  out.present = true;
  out.text = BoundedText(record, length);
  out.length = static_cast<std::uint16_t>(length);
  return true;
}

bool CComDOHdf::ReadUBR(IUbrSource& source) {
  bool result = true;
  std::uint32_t fpga = 0;
  if (source.ReadFpgaVersion(&fpga) != 0) fpga = 0;
  m_FpgaMajor = static_cast<int>((fpga >> 24) & 0x7F);
  m_FpgaMinor = static_cast<int>((fpga >> 17) & 0x7F);
  m_FpgaRevision = static_cast<int>((fpga >> 10) & 0x7F);
  m_FpgaBuild = static_cast<int>(fpga & 0x3FF);
  TracePrintf("[%s] Module FPGA version: V%02i.%02i.%02i.%03i", kModuleName, m_FpgaMajor, m_FpgaMinor,
              m_FpgaRevision, m_FpgaBuild);

  const std::uint8_t* record = nullptr;
  std::uint32_t length = 0;
  m_HasKernel = source.GetComUBRdetail(kKernelVersion, &record, &length) == 0 && record != nullptr;
  m_Kernel = m_HasKernel ? BoundedText(record, length) : std::string();
  if (m_HasKernel) TracePrintf("[%s] Kernel version: %s", kModuleName, m_Kernel.c_str());
  else TracePrintf("[%s] Kernel version: not available", kModuleName);

  // Board release: a 16-bit value, kept at 0x0100 unless the host gives one.
  m_BoardRelease = 0x0100;
  record = nullptr;
  if (source.GetComUBRdetail(kBoardRelease, &record, &length) == 0 && record != nullptr && length >= 2) {
    m_BoardRelease = static_cast<std::uint16_t>(record[0] | (record[1] << 8));
  }
  if (m_BoardRelease != 0) {
    TracePrintf("[%s] Board release major=%02x, minor=%02x", kModuleName, GetBoardReleaseMajor(),
                GetBoardReleaseMinor());
  }

  // Record 8: six bytes, delivered whatever comes back; not used further.
  std::memset(m_Record8, '0', sizeof m_Record8);
  record = nullptr;
  if (source.GetComUBRdetail(kRecord8, &record, &length) == 0 && record != nullptr) {
    std::memcpy(m_Record8, record, length < sizeof m_Record8 ? length : sizeof m_Record8);
  }

  if (!ReadText(source, kPcbType, m_PcbType, "CComDOHdf::ReadUBR() GetComUBRdetail(UBR_HWID_PCBTYPE..) returns NULL!"))
    result = false;
  if (m_PcbType.present) {
    TracePrintf("Retrieving PCBType= %s from UBR in RTP.", m_PcbType.text.c_str());
    TracePrintf("[%s] Module Type is %s", kModuleName, m_PcbType.text.c_str());
  }
  if (!ReadText(source, kCnum, m_Cnum, "CComDOHdf::ReadUBR() GetComUBRdetail(UBR_HWID_CNUM..) returns NULL!"))
    result = false;
  if (!ReadText(source, kBfnum, m_Bfnum, "CComDOHdf::ReadUBR() GetComUBRdetail(UBR_HWID_BFNUM..) returns NULL!"))
    result = false;
  return result;
}

}  // namespace KOR_COM::ModBase
