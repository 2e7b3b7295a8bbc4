// Log and record-directory bodies: the log query requests, their fault-log
// forms, the query-log answer (entries under the option-field word 0xFFFF),
// log status values, log statistic and the record directory.
//
// Requests after the 40-byte base: QueryLogByTime start, stop (56);
// QueryLogAfter u32 entry id, entry time, u32 query option (56); the fault
// forms put u32 fault number first (60); FaultLogGetLogStatusValues and
// FaultLogGetLogStatistic u32 fault number (44); FaultLogClearLog has an
// empty body. Answers: query log u32 length, base, u32 count, entries;
// status values base, u32 entry count, u32 OldEnt, u32 NewEnt, OldEntrTm,
// NewEntrTm (44); statistic base only; record directory base, u32 count,
// 332 bytes per record.
#pragma once

#include <cstdint>

#include "CEntry.h"
#include "CReqBuffer.h"
#include "CRespBuffer.h"

namespace IEC61850 {

class CQueryLogByTimeReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 16; }
  const CUtcTimeStamp& GetStartTime() const { return m_Start; }
  void SetStartTime(const CUtcTimeStamp& t) { m_Start = t; }
  const CUtcTimeStamp& GetStopTime() const { return m_Stop; }
  void SetStopTime(const CUtcTimeStamp& t) { m_Stop = t; }

 private:
  CUtcTimeStamp m_Start = CUtcTimeStamp(0, 0);
  CUtcTimeStamp m_Stop = CUtcTimeStamp(0, 0);
};

class CQueryLogAfterReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 16; }
  std::uint32_t GetEntryId() const { return m_EntryId; }
  void SetEntryId(std::uint32_t id) { m_EntryId = id; }
  const CUtcTimeStamp& GetEntryTime() const { return m_EntryTime; }
  void SetEntryTime(const CUtcTimeStamp& t) { m_EntryTime = t; }
  std::uint32_t GetQueryOption() const { return m_QueryOption; }

 private:
  std::uint32_t m_EntryId = 0;
  CUtcTimeStamp m_EntryTime = CUtcTimeStamp(0, 0);
  std::uint32_t m_QueryOption = 1;
};

// Base of the fault-log requests: the fault number.
class CFaultLogReq : public CReqBuffer {
 public:
  std::uint32_t GetFaultNumber() const { return m_FaultNumber; }
  void SetFaultNumber(std::uint32_t n) { m_FaultNumber = n; }

 protected:
  std::uint32_t m_FaultNumber = 0;
};

class CFaultLogQueryLogByTimeReq : public CFaultLogReq {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 20; }
  const CUtcTimeStamp& GetStartTime() const { return m_Start; }
  void SetStartTime(const CUtcTimeStamp& t) { m_Start = t; }
  const CUtcTimeStamp& GetStopTime() const { return m_Stop; }
  void SetStopTime(const CUtcTimeStamp& t) { m_Stop = t; }

 private:
  CUtcTimeStamp m_Start = CUtcTimeStamp(0, 0);
  CUtcTimeStamp m_Stop = CUtcTimeStamp(0, 0);
};

class CFaultLogQueryLogAfterReq : public CFaultLogReq {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 20; }
  std::uint32_t GetEntryId() const { return m_EntryId; }
  void SetEntryId(std::uint32_t id) { m_EntryId = id; }
  const CUtcTimeStamp& GetEntryTime() const { return m_EntryTime; }
  void SetEntryTime(const CUtcTimeStamp& t) { m_EntryTime = t; }
  std::uint32_t GetQueryOption() const { return m_QueryOption; }

 private:
  std::uint32_t m_EntryId = 0;
  CUtcTimeStamp m_EntryTime = CUtcTimeStamp(0, 0);
  std::uint32_t m_QueryOption = 1;
};

// FaultLogGetLogStatusValues and FaultLogGetLogStatistic: base, fault number.
class CFaultLogNumberReq : public CFaultLogReq {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 4; }
};
class CFaultLogGetLogStatusValuesReq : public CFaultLogNumberReq {};
class CFaultLogGetLogStatisticReq : public CFaultLogNumberReq {};

// FaultLogClearLog: the body is empty; the 16-bit fault number stays here.
class CFaultLogClearLogReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override { return buffer != nullptr && position != nullptr ? 0 : -1; }
  int Read(const std::uint8_t* buffer, int, int* position) override {
    return buffer != nullptr && position != nullptr ? 0 : -1;
  }
  int GetSize() override { return 0; }
  std::uint16_t GetFaultNumber() const { return m_FaultNumber; }
  void SetFaultNumber(std::uint16_t n) { m_FaultNumber = n; }

 private:
  std::uint16_t m_FaultNumber = 0;
};

class CQueryLogResp : public CRespBuffer {
 public:
  static constexpr std::uint16_t kEntryWord = 0xFFFF;

  int Write(std::uint8_t* buffer, int* position) override;
  // -1 with an empty entry list when an entry does not read or none is
  // announced; the base fields read stay valid.
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override;
  TOwnedList<CEntry>& GetEntries() { return m_Entries; }
  CEntry* GetEntry(std::uint32_t index) const { return m_Entries.Get(index); }
  void SetEntryCount(std::uint32_t n) { m_EntryCount = n; }
  std::uint32_t GetEntryCount() const { return m_EntryCount; }

 private:
  TOwnedList<CEntry> m_Entries;
  std::uint32_t m_EntryCount = 0;
};

class CGetLogStatusValuesResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 28; }
  void SetEntryCount(std::uint32_t n) { m_EntryCount = n; }
  std::uint32_t GetEntryCount() const { return m_EntryCount; }
  void SetOldEnt(std::uint32_t v) { m_OldEnt = v; }
  std::uint32_t GetOldEnt() const { return m_OldEnt; }
  void SetNewEnt(std::uint32_t v) { m_NewEnt = v; }
  std::uint32_t GetNewEnt() const { return m_NewEnt; }
  void SetOldEntrTm(const CUtcTimeStamp& t) { m_OldEntrTm = t; }
  const CUtcTimeStamp& GetOldEntrTm() const { return m_OldEntrTm; }
  void SetNewEntrTm(const CUtcTimeStamp& t) { m_NewEntrTm = t; }
  const CUtcTimeStamp& GetNewEntrTm() const { return m_NewEntrTm; }

 private:
  std::uint32_t m_EntryCount = 0;
  std::uint32_t m_OldEnt = 0;
  std::uint32_t m_NewEnt = 0;
  CUtcTimeStamp m_OldEntrTm = CUtcTimeStamp(0, 0);
  CUtcTimeStamp m_NewEntrTm = CUtcTimeStamp(0, 0);
};

struct SLogEntryStatistic {
  std::uint32_t m_Values[3] = {0, 0, 0};
};

// The statistic records serve the module's own log host; only the base travels.
class CGetLogStatisticResp : public CRespBuffer {
 public:
  CGetLogStatisticResp() : m_Records(10) {}
  bool AddLogStatistic(const SLogEntryStatistic& record);
  bool AddLogStatistic(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    SLogEntryStatistic r;
    r.m_Values[0] = a;
    r.m_Values[1] = b;
    r.m_Values[2] = c;
    return AddLogStatistic(r);
  }
  std::uint32_t GetRecordCount() const { return m_Records.GetCount(); }
  const SLogEntryStatistic* GetRecord(std::uint32_t index) const { return m_Records.Get(index); }

 private:
  TOwnedList<SLogEntryStatistic> m_Records;
};

}  // namespace IEC61850

namespace FirmwareBase::IRcdFileServer {

// One record of the record directory (332 bytes on the wire).
struct tRecordAndLog_List {
  static constexpr int kWireSize = 332;
  std::uint32_t m_Kind = 0;
  std::uint32_t m_Value = 0;
  CUtcTimeStamp m_Time = CUtcTimeStamp(0, 0);
  std::uint16_t m_FaultNumber = 0;
  std::uint8_t m_ByteValue = 0;
  char m_PathName[256] = {};
  std::uint8_t m_Field11[11] = {};
  std::uint8_t m_Field14[14] = {};
  std::uint8_t m_Field32[32] = {};
};

}  // namespace FirmwareBase::IRcdFileServer

namespace IEC61850 {

class CGetRcdServerDirectoryResp : public CRespBuffer {
 public:
  using tRecord = FirmwareBase::IRcdFileServer::tRecordAndLog_List;

  CGetRcdServerDirectoryResp() : m_Records(6) {}
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return 20 + tRecord::kWireSize * static_cast<int>(m_Records.GetCount()); }
  TOwnedList<tRecord>& GetRecords() { return m_Records; }

 private:
  TOwnedList<tRecord> m_Records;
};

}  // namespace IEC61850
