// The control model's InformationReports (IEC 61850-8-1 control services):
// LastApplError, sent to the association of a control that failed, and the
// CommandTermination of an Operate, positive (the Oper structure alone) or
// negative (LastApplError and the Oper structure). Runs on "tIEC8".
#pragma once

#include "CMmsServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MMS {

// The VMD-specific variable name the report carries.
inline constexpr const char* kLastApplErrorName = "LastApplError";

struct SLastApplError {
    std::string controlObject;         // "LD/LN$CO$DO$Oper" (SBO, SBOw, Cancel)
    std::uint8_t error = 0;            // 0 none, 1 unknown, 2 timeout test, 3 operator test
    std::uint8_t orCat = 0;
    std::vector<std::uint8_t> orIdent; // at most 64 octets
    std::uint8_t ctlNum = 0;
    std::uint8_t addCause = 0;
};

// The LastApplError structure {CntrlObj, Error, Origin {orCat, orIdent},
// ctlNum, AddCause} as MMS data.
MmsKit::Mms::SMmsData MmsLastApplErrorData(const SLastApplError& e);

// 0, or -1 when the association is not up or the report does not fit.
int MmsSendLastApplError(MmsKit::Server::CMmsServer& server, int conn, const SLastApplError& e);
// CommandTermination of the Oper variable "domain/item"; its value comes
// from the variable memory. With `negative` the LastApplError goes first.
// 0, or -1 when the variable is unknown or the report cannot be sent.
int MmsSendCommandTermination(MmsKit::Server::CMmsServer& server, int conn, const std::string& domain,
                              const std::string& operItem, const SLastApplError* negative);

} // namespace MMS
