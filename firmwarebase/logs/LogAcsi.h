// The ACSI call records, requests and responses as the log services see
// them: the service layer's own classes under the names the logs use, the
// service codes and errors of the log services, and the session access
// the session manager installs (LogSessionAccess.h).
#pragma once

#include <cstdint>

#include "AcsiServiceTable.h"
#include "CAcsiData.h"
#include "CLogBodies.h"
#include "LogSessionAccess.h"

namespace FirmwareBase::ApplicationFramework::Log::Acsi {

using IEC61850::CAcsiBaseData;
using IEC61850::CEntry;
using IEC61850::CEntryData;
using IEC61850::CFaultLogGetLogStatisticReq;
using IEC61850::CFaultLogGetLogStatusValuesReq;
using IEC61850::CFaultLogQueryLogAfterReq;
using IEC61850::CFaultLogReq;
using IEC61850::CGetLogStatisticResp;
using IEC61850::CGetLogStatusValuesResp;
using IEC61850::CQueryLogAfterReq;
using IEC61850::CQueryLogByTimeReq;
using IEC61850::CQueryLogResp;
using IEC61850::CReqBuffer;
using IEC61850::CRespBuffer;

// ACSI service codes of the log services.
enum EServiceCode : uint32_t {
  kQueryLogByTime = IEC61850::kAcsiQueryLogByTime,
  kQueryLogAfter = IEC61850::kAcsiQueryLogAfter,
  kGetLogStatusValues = IEC61850::kAcsiGetLogStatusValues,
  kFaultLogQueryLogAfter = IEC61850::kAcsiFaultLogQueryLogAfter,
  kGetLogStatistic = IEC61850::kAcsiGetLogStatistic,
  kFaultLogGetLogStatistic = IEC61850::kAcsiFaultLogGetLogStatistic,
  kFaultLogGetLogStatusValues = IEC61850::kAcsiFaultLogGetLogStatusValues,
  kClearLog = IEC61850::kAcsiClearLog,
};

// IEC 61850 service errors used by the log services.
enum EServiceError : int32_t {
  kNoError = 0,
  kInstanceNotAvailable = 1,
  kAccessViolation = 3,
  kParameterValueInappropriate = 5,
  kClassNotSupported = 7,
};

// Trigger-condition bits of a reason for inclusion (IEC61850::tTrgOps).
enum ETrgOps : uint8_t {
  kTrgDchg = IEC61850::tTrgOps::kDchg,
  kTrgQchg = IEC61850::tTrgOps::kQchg,
  kTrgDupd = IEC61850::tTrgOps::kDupd,
  kTrgIntegrity = IEC61850::tTrgOps::kIntegrity,
  kTrgAppTrigger = IEC61850::tTrgOps::kAppTrigger,
};

}  // namespace FirmwareBase::ApplicationFramework::Log::Acsi
