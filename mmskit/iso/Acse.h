// ISO 8650 ACSE: AARQ, AARE, RLRQ, RLRE and ABRT, with the MMS application
// context and the MMS PDU carried as an EXTERNAL in user-information.
#pragma once

#include "CBerReader.h"
#include "CBerWriter.h"

#include <optional>
#include <vector>

namespace MmsKit::Iso {

inline constexpr std::uint8_t kOidMmsContext[] = {0x28, 0xCA, 0x22, 0x02, 0x03}; // 1.0.9506.2.3

namespace AcseTag {
constexpr SBerTag kAarq = ApplicationTag(0, true);
constexpr SBerTag kAare = ApplicationTag(1, true);
constexpr SBerTag kRlrq = ApplicationTag(2, true);
constexpr SBerTag kRlre = ApplicationTag(3, true);
constexpr SBerTag kAbrt = ApplicationTag(4, true);
constexpr SBerTag kProtocolVersion = ContextTag(0);
constexpr SBerTag kContextName = ContextTag(1, true);
// AARQ
constexpr SBerTag kCalledApTitle = ContextTag(2, true);
constexpr SBerTag kCalledAeQualifier = ContextTag(3, true);
constexpr SBerTag kCallingApTitle = ContextTag(6, true);
constexpr SBerTag kCallingAeQualifier = ContextTag(7, true);
// AARE
constexpr SBerTag kResult = ContextTag(2, true);
constexpr SBerTag kResultDiagnostic = ContextTag(3, true);
constexpr SBerTag kDiagnosticUser = ContextTag(1, true);
constexpr SBerTag kDiagnosticProvider = ContextTag(2, true);
constexpr SBerTag kRespondingApTitle = ContextTag(4, true);
constexpr SBerTag kRespondingAeQualifier = ContextTag(5, true);
constexpr SBerTag kUserInformation = ContextTag(30, true);
// RLRQ/RLRE/ABRT
constexpr SBerTag kReason = ContextTag(0);
constexpr SBerTag kAbortSource = ContextTag(0);
constexpr SBerTag kSingleAsn1Type = ContextTag(0, true);
} // namespace AcseTag

constexpr int kAcseAccepted = 0;
constexpr int kAcseRejectedPermanent = 1;
constexpr int kAcseRejectedTransient = 2;
// Diagnostics of acse-service-user.
constexpr int kAcseDiagNull = 0;
constexpr int kAcseDiagNoReason = 1;
constexpr int kAcseDiagContextNotSupported = 2;
// ABRT sources.
constexpr int kAcseAbortUser = 0;
constexpr int kAcseAbortProvider = 1;

constexpr std::size_t kMaxApTitleLength = 32;

// Application entity title: AP title (OID contents) and AE qualifier.
struct AeTitle {
    std::vector<std::uint8_t> apTitle;
    std::optional<std::int64_t> aeQualifier;
};

enum class AcseKind { Aarq, Aare, Rlrq, Rlre, Abrt };

struct AcsePdu {
    AcseKind kind = AcseKind::Aarq;
    bool mmsContext = false;        // application context is MMS
    AeTitle called;                 // AARQ called, AARE responding
    AeTitle calling;
    std::int64_t result = 0;        // AARE
    std::int64_t diagnostic = 0;    // AARE
    std::int64_t reason = -1;       // RLRQ, RLRE, ABRT source
    std::int64_t userContext = 0;   // indirect reference of the EXTERNAL
    ByteSpan userData;              // the MMS PDU (whole TLV), may be empty
};

BerStatus DecodeAcse(ByteSpan data, AcsePdu& out);

BerStatus EncodeAarq(CBerWriter& w, const AeTitle& called, const AeTitle& calling, std::int64_t mmsContext,
                     ByteSpan mmsPdu);
BerStatus EncodeAare(CBerWriter& w, int result, int diagnostic, const AeTitle& responding,
                     std::int64_t mmsContext, ByteSpan mmsPdu);
BerStatus EncodeRlrq(CBerWriter& w, int reason);
BerStatus EncodeRlre(CBerWriter& w, int reason);
BerStatus EncodeAbrt(CBerWriter& w, int source);

} // namespace MmsKit::Iso
