// ModBase::CErrorSupervisorComLink: the supervisor of the ComLink's errors.
// This system keeps no error statistics of the link: the check always
// passes and reported errors are not taken (ReportError answers -1).
#pragma once

#include <cstdint>


namespace ModBase {

class IErrorSupervisorComLink {
 public:
  virtual ~IErrorSupervisorComLink() = default;
  virtual int ReportError(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) = 0;
  virtual bool Check() = 0;
};

class CErrorSupervisorComLink : public IErrorSupervisorComLink {
 public:
  static CErrorSupervisorComLink& GetInstance();
  // Hands an error of the link to the supervisor (slot 1).
  static int ReportComLinkError(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

  int ReportError(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return -1; }
  bool Check() override { return true; }

 private:
  CErrorSupervisorComLink() = default;
};

}  // namespace ModBase
