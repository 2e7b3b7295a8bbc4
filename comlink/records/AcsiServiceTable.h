// The ACSI service codes and what the service layer knows of each, derived
// from the one table AcsiServices.def: names for log texts, the forward rule
// (which services the main board serves), the telegram type of a request,
// the answer type the main board writes and which answer body is read.
#pragma once

#include <cstdint>

namespace IEC61850 {

enum AcsiServiceCode : std::int32_t {
  kAcsiServiceUnknown = 0,
  kAcsiGetFileStart = 4,
  kAcsiGetAllDataValues = 6,
  kAcsiGetDataValues = 7,
  kAcsiSetDataValues = 8,
  kAcsiGetDataDefinition = 10,
  kAcsiGetDataSetValues = 11,
  kAcsiSetDataSetValues = 12,
  kAcsiCreateDataSet = 13,
  kAcsiDeleteDataSet = 14,
  kAcsiGetDataSetDirectory = 15,
  kAcsiSelectActiveSg = 16,
  kAcsiSelectEditSg = 17,
  kAcsiSetSgValues = 18,
  kAcsiConfirmEditSgValues = 19,
  kAcsiGetSgValues = 20,
  kAcsiGetSgcbValues = 21,
  kAcsiGetFileEnd = 22,
  kAcsiGetBrcbValues = 23,
  kAcsiSetBrcbValues = 24,
  kAcsiGetUrcbValues = 26,
  kAcsiSetUrcbValues = 27,
  kAcsiGetLcbValues = 28,
  kAcsiSetLcbValues = 29,
  kAcsiQueryLogByTime = 30,
  kAcsiQueryLogAfter = 31,
  kAcsiGetLogStatusValues = 32,
  kAcsiGetGoReference = 34,
  kAcsiGetGooseElementNumber = 35,
  kAcsiGetGocbValues = 36,
  kAcsiSetGocbValues = 37,
  kAcsiFaultLogQueryLogAfter = 38,
  kAcsiGetViewSgValues = 39,
  kAcsiSetViewSgValues = 40,
  kAcsiFaultLogClearLog = 41,
  kAcsiGetLogStatistic = 42,
  kAcsiFaultLogGetLogStatistic = 43,
  kAcsiSelect = 44,
  kAcsiSelectWithValue = 45,
  kAcsiCancel = 46,
  kAcsiOperate = 47,
  kAcsiCommandTermination = 48,
  kAcsiTimeActivatedOperate = 49,
  kAcsiGetFile = 51,
  kAcsiDeleteFile = 53,
  kAcsiGetFileAttributeValues = 54,
  kAcsiGetRcdServerDirectory = 55,
  kAcsiCancelEditSg = 56,
  kAcsiFaultLogGetLogStatusValues = 57,
  kAcsiFaultLogQueryLogByTime = 58,
  kAcsiGetViewDataValues = 60,
  kAcsiSetViewDataValues = 61,
  kAcsiClearLog = 63,
};

inline constexpr int kAcsiServiceCount = 64;

// IEC 61850 service errors the service layer writes itself.
enum AcsiServiceError : std::int32_t {
  kAcsiNoError = 0,
  kAcsiNotServed = 11,   // not forwarded, link refused, answer not matching or not parsed
  kAcsiFailed = 12,      // refused, no telegram, timed out
  kAcsiNoMemory = 13,
};

struct SAcsiServiceName {
  std::int32_t m_Code;
  const char* m_Name;
};
// 64 rows; the row of a code is the code used as index (row 25 holds code 0, "dummy").
extern const SAcsiServiceName AcsiServiceName[kAcsiServiceCount];

// The name of a code ("SERVICE UNKNOWN" outside 0 to 63).
const char* AcsiGetServiceName(std::int32_t code);
// The main board serves the code (the forward rule); false outside 0 to 63.
bool AcsiIsForwarded(std::int32_t code);
// Telegram type of a request of the code; 0 when none is built.
std::uint16_t AcsiRequestTelegramType(std::int32_t code);
// Telegram type of the main board's answer to the code; 0 when none.
std::uint16_t AcsiAnswerTelegramType(std::int32_t code);
enum class EAcsiAnswerBody { kNone, kBase, kOwnClass };
// Which body of an answer to the code is read.
EAcsiAnswerBody AcsiAnswerBody(std::int32_t code);

}  // namespace IEC61850
