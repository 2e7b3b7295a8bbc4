// IEC 61850 entries (the content of internal reports and log answers), the
// option-field word that selects their optional parts, and EntryContainer,
// one decoded internal report.
//
// Under an option-field word W:
//   entry data: u32 own length (counts itself), [0x10: u32 L, L bytes data
//     reference, u32 companion], [0x04: u8 reason], value (container form)
//   entry: u32 count, [0x02: 8-byte time of entry], [0x40: u32 entry id],
//     the entry data back to back
//   report body: 65 bytes RptID, u16 option fields, [0x80: u32 ConfRev],
//     [0x01: u16 SqNum, u16 SubSqNum, u8 MoreSegmentsFollow], [0x20: u8
//     BufOvfl], [0x08: u32 L, L bytes DatSet], u32 report client id, u32
//     client companion, the entry.
// Readers read against the received end; a count is never trusted beyond
// the bytes that follow.
#pragma once

#include <cstdint>

#include "AcsiBodyTypes.h"
#include "CUtcTimeStamp.h"

namespace IEC61850 {

// One byte of trigger options; also an entry's reason for inclusion.
class tTrgOps {
 public:
  static constexpr std::uint8_t kDchg = 0x02;
  static constexpr std::uint8_t kQchg = 0x04;
  static constexpr std::uint8_t kDupd = 0x08;
  static constexpr std::uint8_t kIntegrity = 0x10;
  static constexpr std::uint8_t kGi = 0x20;
  static constexpr std::uint8_t kAppTrigger = 0x40;

  tTrgOps() = default;
  explicit tTrgOps(std::uint8_t value) : m_Value(value) {}
  std::uint8_t GetValue() const { return m_Value; }
  void SetValue(std::uint8_t value) { m_Value = value; }

  tTrgOps& SetDchg(int flag) { return Set(kDchg, flag != 0); }
  // Quality change is set only by exactly 1.
  tTrgOps& SetQchg(int flag) { return Set(kQchg, flag == 1); }
  tTrgOps& SetDupd(int flag) { return Set(kDupd, flag != 0); }
  tTrgOps& SetIntegrity(int flag) { return Set(kIntegrity, flag != 0); }
  tTrgOps& SetGi(int flag) { return Set(kGi, flag != 0); }
  tTrgOps& SetAppTrigger(int flag) { return Set(kAppTrigger, flag != 0); }
  int IsGi() const { return (m_Value & kGi) != 0 ? 1 : 0; }
  int IsDupd() const { return (m_Value & kDupd) != 0 ? 1 : 0; }

 private:
  tTrgOps& Set(std::uint8_t bit, bool on) {
    m_Value = on ? static_cast<std::uint8_t>(m_Value | bit) : static_cast<std::uint8_t>(m_Value & ~bit);
    return *this;
  }
  std::uint8_t m_Value = 0;
};

// The 16-bit option-field word.
struct SFlagWord16 {
  static constexpr std::uint16_t kSequence = 0x01;
  static constexpr std::uint16_t kTimeOfEntry = 0x02;
  static constexpr std::uint16_t kReasonCode = 0x04;
  static constexpr std::uint16_t kDataSet = 0x08;
  static constexpr std::uint16_t kDataReference = 0x10;
  static constexpr std::uint16_t kBufferOverflow = 0x20;
  static constexpr std::uint16_t kEntryId = 0x40;
  static constexpr std::uint16_t kConfRev = 0x80;

  std::uint16_t m_Value = 0;

  bool Has(std::uint16_t bit) const { return (m_Value & bit) != 0; }
  SFlagWord16& SetBit(std::uint16_t bit, int flag) {
    m_Value = flag != 0 ? static_cast<std::uint16_t>(m_Value | bit) : static_cast<std::uint16_t>(m_Value & ~bit);
    return *this;
  }
  SFlagWord16& SetBit0(int flag) { return SetBit(kSequence, flag); }
  SFlagWord16& SetBit2(int flag) { return SetBit(kReasonCode, flag); }
  SFlagWord16& SetBit5(int flag) { return SetBit(kBufferOverflow, flag); }
};

// One included value.
class CEntryData {
 public:
  CEntryData() = default;
  ~CEntryData();
  CEntryData(const CEntryData&) = delete;
  CEntryData& operator=(const CEntryData&) = delete;

  void Clear();
  const tCompressedPath& GetDataReference() const { return m_DataReference; }
  bool SetDataReference(const tCompressedPath& path) { return m_DataReference.Assign(path); }
  tTrgOps* GetReasonCode() { return &m_ReasonCode; }
  std::uint32_t GetCompanion() const { return m_Companion; }
  void SetCompanion(std::uint32_t value) { m_Companion = value; }
  FirmwareBase::IDTT_Container* GetValue() const { return m_Value; }
  // Takes ownership; the previous value is deleted.
  void SetValue(FirmwareBase::IDTT_Container* value);
  std::uint32_t GetEncodedLength() const { return m_EncodedLength; }
  // The functional constraint held in the value (0 without value).
  std::uint32_t GetFcId() const;

  int Write(std::uint8_t* buffer, int* position, SFlagWord16 w);
  int Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w);
  int GetSize(SFlagWord16 w);

 private:
  std::uint32_t m_EncodedLength = 0;
  tCompressedPath m_DataReference;
  tTrgOps m_ReasonCode;
  std::uint32_t m_Companion = 0;
  FirmwareBase::IDTT_Container* m_Value = nullptr;
};

// One entry: time of entry, entry id and its entry data (owned).
class CEntry {
 public:
  CEntry();
  // Takes over the other entry's entry data.
  CEntry(CEntry& other);
  ~CEntry() = default;
  CEntry& operator=(const CEntry&) = delete;

  // Takes ownership; false (the caller keeps it) when the list cannot grow.
  bool AddEntryData(CEntryData* data) { return m_Data.Add(data); }
  void SetTimeOfEntry(const CUtcTimeStamp& t) { m_TimeOfEntry = t; }
  const CUtcTimeStamp& GetTimeOfEntry() const { return m_TimeOfEntry; }
  void SetEntryId(std::uint32_t id) { m_EntryId = id; }
  std::uint32_t GetEntryId() const { return m_EntryId; }
  CEntryData* GetEntryData(std::uint32_t index) const { return m_Data.Get(index); }
  std::uint32_t GetEntryDataCount() const { return m_Data.GetCount(); }
  std::uint32_t GetEncodedLength() const { return m_EncodedLength; }

  int Write(std::uint8_t* buffer, int* position, SFlagWord16 w);
  int Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w);
  int GetSize(SFlagWord16 w);

 private:
  std::uint32_t m_EncodedLength = 0;
  std::uint32_t m_Count = 0;
  CUtcTimeStamp m_TimeOfEntry;
  std::uint32_t m_EntryId = 0;
  TOwnedList<CEntryData> m_Data{4};
};

struct tRptSeqInfo {
  std::uint16_t m_SeqNum = 0;
  std::uint16_t m_SubSeqNum = 0;
  std::uint8_t m_MoreSegmentsFollow = 0;
};

// One decoded internal report (allocated under COM_COMLINKSCSM by its reader).
class EntryContainer {
 public:
  static constexpr int kRptIdSize = 65;

  EntryContainer() = default;
  ~EntryContainer() = default;
  EntryContainer(const EntryContainer&) = delete;
  EntryContainer& operator=(const EntryContainer&) = delete;

  // Reads the body under the telegram's word W.
  int Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w);
  // Writes and sizes under the body's own option fields.
  int Write(std::uint8_t* buffer, int* position);
  int GetSize();

  const char* GetRptID() const { return m_RptID; }
  void SetRptID(const char* text);
  SFlagWord16 GetOptFlds() const { return m_OptFlds; }
  void SetOptFlds(SFlagWord16 w) { m_OptFlds = w; }
  std::uint8_t GetBufOvfl() const { return m_BufOvfl; }
  void SetBufOvfl(std::uint8_t v) { m_BufOvfl = v; }
  std::uint32_t GetConfRev() const { return m_ConfRev; }
  void SetConfRev(std::uint32_t v) { m_ConfRev = v; }
  tRptSeqInfo* GetRptSeqInfo() { return &m_SeqInfo; }
  CEntry& GetReportEntry() { return m_Entry; }
  const tCompressedPath& GetDataSetReference() const { return m_DataSet; }
  bool SetDataSetReference(const tCompressedPath& path) { return m_DataSet.Assign(path); }
  std::uint32_t GetRptClientId() const { return m_RptClientId; }
  void SetRptClientId(std::uint32_t id) { m_RptClientId = id; }
  std::uint32_t GetClientCompanion() const { return m_ClientCompanion; }
  void SetClientCompanion(std::uint32_t v) { m_ClientCompanion = v; }
  std::uint32_t GetUserValue() const { return m_UserValue; }
  void SetUserValue(std::uint32_t v) { m_UserValue = v; }

 private:
  char m_RptID[kRptIdSize] = {};
  SFlagWord16 m_OptFlds;
  std::uint8_t m_BufOvfl = 0;
  std::uint32_t m_ConfRev = 0;
  tRptSeqInfo m_SeqInfo;
  CEntry m_Entry;
  tCompressedPath m_DataSet;
  std::uint32_t m_RptClientId = 0;
  std::uint32_t m_ClientCompanion = 0;
  std::uint32_t m_UserValue = 0;
};

// Reads a u32 length and that many bytes of compressed path (an empty path
// for length 0); false when it does not fit or cannot be stored.
bool ReadCompressedPath(Body::CBodyIn& in, tCompressedPath& path);
void WriteCompressedPath(std::uint8_t* buffer, int* position, const tCompressedPath& path);

}  // namespace IEC61850
