#include "CErrorSupervisorComLink.h"

namespace ModBase {

CErrorSupervisorComLink& CErrorSupervisorComLink::GetInstance() {
  static CErrorSupervisorComLink instance;
  return instance;
}

int CErrorSupervisorComLink::ReportComLinkError(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return GetInstance().ReportError(a, b, c, d);
}

}  // namespace ModBase
