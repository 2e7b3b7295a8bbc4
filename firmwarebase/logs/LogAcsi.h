// The ACSI call records, requests and responses of the log services.
//
// Stand-ins for the IEC 61850 service layer's records until that component
// exists: only what the log services read and fill. The service layer adapts
// its own call record to these when it hands a log service to a log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IDTT_Container.h"

namespace FirmwareBase::ApplicationFramework::Log::Acsi {

// ACSI service codes of the log services.
enum EServiceCode : uint32_t {
  kQueryLogByTime = 30,
  kQueryLogAfter = 31,
  kGetLogStatusValues = 32,
  kFaultLogQueryLogAfter = 38,
  kGetLogStatistic = 42,
  kFaultLogGetLogStatistic = 43,
  kFaultLogGetLogStatusValues = 57,
  kClearLog = 63,
};

// IEC 61850 service errors used by the log services.
enum EServiceError : uint32_t {
  kNoError = 0,
  kInstanceNotAvailable = 1,
  kAccessViolation = 3,
  kParameterValueInappropriate = 5,
  kClassNotSupported = 7,
};

// Trigger-condition bits of a reason for inclusion (IEC61850::tTrgOps).
enum ETrgOps : uint8_t {
  kTrgDchg = 0x02,
  kTrgQchg = 0x04,
  kTrgDupd = 0x08,
  kTrgIntegrity = 0x10,
  kTrgAppTrigger = 0x40,
};

class CReqBuffer {
 public:
  virtual ~CReqBuffer() = default;
};

class CQueryLogByTimeReq : public CReqBuffer {
 public:
  CQueryLogByTimeReq(uint64_t start, uint64_t stop) : m_Start(start), m_Stop(stop) {}
  uint64_t GetStartTime() const { return m_Start; }
  uint64_t GetStopTime() const { return m_Stop; }

 private:
  uint64_t m_Start;
  uint64_t m_Stop;
};

class CQueryLogAfterReq : public CReqBuffer {
 public:
  CQueryLogAfterReq(uint64_t entryTime, uint32_t entryId) : m_Time(entryTime), m_Id(entryId) {}
  uint64_t GetEntryTime() const { return m_Time; }
  uint32_t GetEntryId() const { return m_Id; }

 private:
  uint64_t m_Time;
  uint32_t m_Id;
};

// Requests of the fault-log services carry the fault number.
class CFaultLogReq : public CReqBuffer {
 public:
  explicit CFaultLogReq(uint32_t faultNumber) : m_FaultNumber(faultNumber) {}
  uint32_t GetFaultNumber() const { return m_FaultNumber; }

 private:
  uint32_t m_FaultNumber;
};

class CFaultLogQueryLogAfterReq : public CFaultLogReq {
 public:
  CFaultLogQueryLogAfterReq(uint32_t faultNumber, uint64_t entryTime, uint32_t entryId)
      : CFaultLogReq(faultNumber), m_Time(entryTime), m_Id(entryId) {}
  uint64_t GetEntryTime() const { return m_Time; }
  uint32_t GetEntryId() const { return m_Id; }

 private:
  uint64_t m_Time;
  uint32_t m_Id;
};

class CRespBuffer {
 public:
  virtual ~CRespBuffer() = default;
  void SetServiceError(uint32_t code) { m_ServiceError = code; }
  void SetNegative(bool negative) { m_Negative = negative; }
  uint32_t GetServiceError() const { return m_ServiceError; }
  bool IsNegative() const { return m_Negative; }

 private:
  uint32_t m_ServiceError = 0;
  bool m_Negative = false;
};

// One value of a log entry with its reason for inclusion (tTrgOps bits).
struct CEntryData {
  std::unique_ptr<FirmwareBase::IDTT_Container> value;
  uint8_t reason = 0;
};

struct CEntry {
  uint32_t entryId = 0;
  uint64_t entryTime = 0;
  std::vector<CEntryData> data;
};

class CQueryLogResp : public CRespBuffer {
 public:
  std::vector<CEntry>& GetEntries() { return m_Entries; }
  void SetEntryCount(uint32_t count) { m_Count = count; }
  uint32_t GetEntryCount() const { return m_Count; }

 private:
  std::vector<CEntry> m_Entries;
  uint32_t m_Count = 0;
};

class CGetLogStatusValuesResp : public CRespBuffer {
 public:
  void SetOldEnt(uint32_t id) { m_OldEnt = id; }
  void SetNewEnt(uint32_t id) { m_NewEnt = id; }
  void SetOldEntrTm(uint64_t t) { m_OldTm = t; }
  void SetNewEntrTm(uint64_t t) { m_NewTm = t; }
  void SetNumberOfEntries(uint32_t n) { m_Count = n; }
  uint32_t GetOldEnt() const { return m_OldEnt; }
  uint32_t GetNewEnt() const { return m_NewEnt; }
  uint64_t GetOldEntrTm() const { return m_OldTm; }
  uint64_t GetNewEntrTm() const { return m_NewTm; }
  uint32_t GetNumberOfEntries() const { return m_Count; }

 private:
  uint32_t m_OldEnt = 0, m_NewEnt = 0;
  uint64_t m_OldTm = 0, m_NewTm = 0;
  uint32_t m_Count = 0;
};

class CGetLogStatisticResp : public CRespBuffer {
 public:
  void AddLogStatistic(uint32_t entryId, uint64_t time) { m_Records.emplace_back(entryId, time); }
  const std::vector<std::pair<uint32_t, uint64_t>>& GetRecords() const { return m_Records; }

 private:
  std::vector<std::pair<uint32_t, uint64_t>> m_Records;
};

// The record of one ACSI call addressed to a log.
class CAcsiBaseData {
 public:
  CAcsiBaseData(uint32_t serviceCode, uint32_t sessionId, std::unique_ptr<CReqBuffer> request,
                std::unique_ptr<CRespBuffer> response)
      : m_Code(serviceCode), m_Session(sessionId), m_Request(std::move(request)), m_Response(std::move(response)) {}
  uint32_t GetServiceCode() const { return m_Code; }
  uint32_t GetSessionId() const { return m_Session; }
  CReqBuffer* GetRequest() const { return m_Request.get(); }
  CRespBuffer* GetResponse() const { return m_Response.get(); }

 private:
  uint32_t m_Code;
  uint32_t m_Session;
  std::unique_ptr<CReqBuffer> m_Request;
  std::unique_ptr<CRespBuffer> m_Response;
};

// What the log services ask of the session manager. Without one installed,
// every session counts as known, with attribute 0 and every right.
class ILogSessionAccess {
 public:
  virtual ~ILogSessionAccess() = default;
  virtual bool IsSessionValid(uint32_t sessionId) = 0;
  // The session record's 32-bit attribute (0 or 1 see entries of reason 0x40/0x80).
  virtual uint32_t GetSessionAttribute(uint32_t sessionId) = 0;
  // Whether the session may see entries tagged with this aux byte 2.
  virtual bool MaySee(uint32_t sessionId, uint8_t auxByte2) = 0;
  // Whether the session holds the right to clear the log of this name id.
  virtual bool MayClearLog(uint32_t sessionId, uint32_t logNameId) = 0;
};

void SetSessionAccess(ILogSessionAccess* access);
ILogSessionAccess* GetSessionAccess();

}  // namespace FirmwareBase::ApplicationFramework::Log::Acsi
