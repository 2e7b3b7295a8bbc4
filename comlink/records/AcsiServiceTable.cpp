#include "AcsiServiceTable.h"

namespace IEC61850 {

namespace {

struct SServiceRow {
  bool m_Forwarded;
  std::uint16_t m_RequestType;
  std::uint16_t m_AnswerType;
  EAcsiAnswerBody m_AnswerBody;
};

constexpr EAcsiAnswerBody Body(int kind) {
  return kind == 1 ? EAcsiAnswerBody::kBase : kind == 2 ? EAcsiAnswerBody::kOwnClass : EAcsiAnswerBody::kNone;
}

constexpr SServiceRow kRows[kAcsiServiceCount] = {
#define ACSI_SERVICE(code, rowCode, name, forwarded, requestType, answerType, answerBody) \
  {forwarded != 0, requestType, answerType, Body(answerBody)},
#include "AcsiServices.def"  // NOLINT
#undef ACSI_SERVICE
};

bool InRange(std::int32_t code) { return code >= 0 && code < kAcsiServiceCount; }

}  // namespace

const SAcsiServiceName AcsiServiceName[kAcsiServiceCount] = {
#define ACSI_SERVICE(code, rowCode, name, forwarded, requestType, answerType, answerBody) {rowCode, name},
#include "AcsiServices.def"  // NOLINT
#undef ACSI_SERVICE
};

const char* AcsiGetServiceName(std::int32_t code) { return InRange(code) ? AcsiServiceName[code].m_Name : AcsiServiceName[0].m_Name; }
bool AcsiIsForwarded(std::int32_t code) { return InRange(code) && kRows[code].m_Forwarded; }
std::uint16_t AcsiRequestTelegramType(std::int32_t code) { return InRange(code) ? kRows[code].m_RequestType : 0; }
std::uint16_t AcsiAnswerTelegramType(std::int32_t code) { return InRange(code) ? kRows[code].m_AnswerType : 0; }
EAcsiAnswerBody AcsiAnswerBody(std::int32_t code) {
  return InRange(code) ? kRows[code].m_AnswerBody : EAcsiAnswerBody::kNone;
}

}  // namespace IEC61850
