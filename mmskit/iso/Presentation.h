// ISO 8823 presentation kernel, normal mode, BER transfer syntax with fully
// encoded user data: CP, CPA, CPR for connection, TD user data, ARU and ARP
// for abort.
#pragma once

#include "CBerReader.h"
#include "CBerWriter.h"

#include <vector>

namespace MmsKit::Iso {

// Object identifiers as BER contents.
inline constexpr std::uint8_t kOidAcse[] = {0x52, 0x01, 0x00, 0x01};       // 2.2.1.0.1
inline constexpr std::uint8_t kOidMms[] = {0x28, 0xCA, 0x22, 0x02, 0x01};  // 1.0.9506.2.1
inline constexpr std::uint8_t kOidBer[] = {0x51, 0x01};                    // 2.1.1

// Tags of CP-type and CPA-PPDU (ISO 8823-1 8.2, 8.3).
namespace PresTag {
constexpr SBerTag kModeSelector = ContextTag(0, true);
constexpr SBerTag kModeValue = ContextTag(0);
constexpr SBerTag kNormalMode = ContextTag(2, true);
constexpr SBerTag kProtocolVersion = ContextTag(0);
constexpr SBerTag kCallingSelector = ContextTag(1);
constexpr SBerTag kCalledSelector = ContextTag(2);
constexpr SBerTag kRespondingSelector = ContextTag(3);
constexpr SBerTag kContextDefinitionList = ContextTag(4, true);
constexpr SBerTag kContextResultList = ContextTag(5, true);
constexpr SBerTag kDefaultContext = ContextTag(6, true);
constexpr SBerTag kRequirements = ContextTag(8);
constexpr SBerTag kUserSessionRequirements = ContextTag(9);
constexpr SBerTag kProviderReason = ContextTag(10);
constexpr SBerTag kResult = ContextTag(0);
constexpr SBerTag kResultTransferSyntax = ContextTag(1);
constexpr SBerTag kResultProviderReason = ContextTag(2);
constexpr SBerTag kSimplyEncoded = ApplicationTag(0);
constexpr SBerTag kFullyEncoded = ApplicationTag(1, true);
constexpr SBerTag kSingleAsn1Type = ContextTag(0, true);
constexpr SBerTag kOctetAligned = ContextTag(1);
constexpr SBerTag kAruNormalMode = ContextTag(0, true);
constexpr SBerTag kAruContextList = ContextTag(0, true);
constexpr SBerTag kArpReason = ContextTag(0);
constexpr SBerTag kArpEvent = ContextTag(1);
} // namespace PresTag

// Context results.
constexpr int kPresAcceptance = 0;
constexpr int kPresProviderRejection = 2;
// Provider reasons (CPR and per context).
constexpr int kPresReasonNotSpecified = 0;
constexpr int kPresReasonAbstractSyntaxNotSupported = 2;
constexpr int kPresReasonTransferSyntaxNotSupported = 3;
// CPR provider reason (ISO 8823-1 8.3.3).
constexpr int kPresReasonCalledAddressUnknown = 3;
// ARP provider reasons.
constexpr int kPresAbortUnrecognizedPpdu = 1;
constexpr int kPresAbortInvalidPpduParameter = 5;

constexpr std::size_t kMaxPresContexts = 8;
constexpr std::size_t kMaxPselLength = 16;

struct PresContext {
    std::int64_t id = 0;
    std::vector<std::uint8_t> abstractSyntax;  // OID contents
    bool berOffered = false;                   // BER among the transfer syntaxes
};

enum class PresKind { Connect, Accept, Refuse, Data, UserAbort, ProviderAbort };

struct PresPdu {
    PresKind kind = PresKind::Data;
    std::vector<std::uint8_t> callingSel;
    std::vector<std::uint8_t> calledSel;
    std::vector<PresContext> contexts;          // CP definition list
    std::vector<int> results;                   // CPA/CPR result per context
    std::int64_t reason = -1;                   // CPR/ARP provider reason
    std::int64_t userContext = 0;               // context of the first PDV
    ByteSpan userData;                          // whole TLV of the inner PDU
};

// Decodes the user data of a session CN, AC, RF, DT, AB (which: the session
// kind tells whether a CP, CPA/CPR, TD or ARU/ARP is expected).
BerStatus DecodePresConnect(ByteSpan data, PresPdu& out);
BerStatus DecodePresAccept(ByteSpan data, PresPdu& out); // CPA or CPR
BerStatus DecodePresData(ByteSpan data, PresPdu& out);
BerStatus DecodePresAbort(ByteSpan data, PresPdu& out);  // ARU or ARP

// Encoders write one PPDU; the inner PDU is copied in as a single ASN.1 type.
BerStatus EncodePresConnect(CBerWriter& w, const PresPdu& cp, std::int64_t userContext, ByteSpan inner);
BerStatus EncodePresAccept(CBerWriter& w, ByteSpan respondingSel, const std::vector<int>& results,
                           std::int64_t userContext, ByteSpan inner);
BerStatus EncodePresRefuse(CBerWriter& w, int reason);
BerStatus EncodePresData(CBerWriter& w, std::int64_t context, ByteSpan inner);
BerStatus EncodePresUserAbort(CBerWriter& w, std::int64_t context, ByteSpan inner);
BerStatus EncodePresProviderAbort(CBerWriter& w, int reason);

} // namespace MmsKit::Iso
