// CComDOHdf: the module's hardware description, read once at the start
// ("Reading UBR") from the host: the FPGA version word (host service 131)
// and the unit build record (host service 132): 1000 kernel version, 18
// board release, 8 (six bytes, unused), 7 PCB type, 6 CNUM, 5 BFNUM.
//
// The host's records are outside input: each text is copied, bounded by the
// length the host gives and cut at its first zero byte, so no reader ever
// runs past a record. Read on the main task; read-only afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace KOR_COM::ModBase {

// Where the description comes from: the host, or a test or fuzz input.
class IUbrSource {
 public:
  virtual ~IUbrSource() = default;
  // 0, or -1 when the host has no version word.
  virtual int ReadFpgaVersion(std::uint32_t* version) = 0;
  // Pointer to the record's bytes and their count; 0, or -1 when unknown.
  virtual int GetComUBRdetail(std::uint32_t recordId, const std::uint8_t** record, std::uint32_t* length) = 0;
};

// The host's services 131 and 132.
IUbrSource& HostUbrSource();

class CComDOHdf {
 public:
  enum ERecord : std::uint32_t {
    kKernelVersion = 1000,
    kBoardRelease = 18,
    kRecord8 = 8,
    kPcbType = 7,
    kCnum = 6,
    kBfnum = 5,
  };

  static CComDOHdf* GetInstance();
  CComDOHdf() = default;

  // Reads the description from the host; true when every record the host
  // delivered could be stored.
  bool ReadUBR();
  bool ReadUBR(IUbrSource& source);

  int GetFpgaMajor() const { return m_FpgaMajor; }
  int GetFpgaMinor() const { return m_FpgaMinor; }
  int GetFpgaRevision() const { return m_FpgaRevision; }
  int GetFpgaBuild() const { return m_FpgaBuild; }
  std::uint16_t GetBoardRelease() const { return m_BoardRelease; }
  std::uint8_t GetBoardReleaseMajor() const { return static_cast<std::uint8_t>(m_BoardRelease >> 8); }
  std::uint8_t GetBoardReleaseMinor() const { return static_cast<std::uint8_t>(m_BoardRelease & 0xFF); }
  // Null when the host delivered none.
  const char* GetKernelVersion() const { return m_HasKernel ? m_Kernel.c_str() : nullptr; }
  const char* GetPcbType(std::uint16_t* length = nullptr) const { return Text(m_PcbType, length); }
  const char* GetCnum(std::uint16_t* length = nullptr) const { return Text(m_Cnum, length); }
  const char* GetBfnum(std::uint16_t* length = nullptr) const { return Text(m_Bfnum, length); }

 private:
  struct SText {
    bool present = false;
    std::string text;
    std::uint16_t length = 0;  // as the host gave it
  };
  static const char* Text(const SText& t, std::uint16_t* length) {
    if (length != nullptr) *length = t.present ? static_cast<std::uint16_t>(t.text.size()) : 0;
    return t.present ? t.text.c_str() : nullptr;
  }
  bool ReadText(IUbrSource& source, std::uint32_t id, SText& out, const char* nullTrace);

  int m_FpgaMajor = 0;
  int m_FpgaMinor = 0;
  int m_FpgaRevision = 0;
  int m_FpgaBuild = 0;
  bool m_HasKernel = false;
  std::string m_Kernel;
  std::uint16_t m_BoardRelease = 0;
  char m_Record8[6] = {'0', '0', '0', '0', '0', '0'};
  SText m_PcbType;
  SText m_Cnum;
  SText m_Bfnum;
};

}  // namespace KOR_COM::ModBase
