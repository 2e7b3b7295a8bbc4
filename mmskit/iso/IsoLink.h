// The upper ISO layers stacked: wraps an MMS PDU into a session TSDU
// (session + presentation + ACSE as the phase needs) and unwraps a received
// TSDU into one indication. TPKT/COTP framing of a TSDU is done by
// SegmentTsdu. Pure functions; connection state lives with the caller.
#pragma once

#include "Acse.h"
#include "COctetCursor.h"
#include "Presentation.h"
#include "Session.h"

#include <string>
#include <vector>

namespace MmsKit::Iso {

// Presentation context ids proposed by our client and expected as usual.
constexpr std::int64_t kAcseContextId = 1;
constexpr std::int64_t kMmsContextId = 3;

// Addressing of one side of an association (selectors and AE title).
struct IsoAddress {
    std::vector<std::uint8_t> tsel{0, 1};
    std::vector<std::uint8_t> ssel{0, 1};
    std::vector<std::uint8_t> psel{0, 0, 0, 1};
    AeTitle ae;
};

enum class IsoEvent {
    ConnectRequest,   // CN + CP + AARQ: mms holds the Initiate-Request
    ConnectAccept,    // AC + CPA + AARE (accepted): mms holds the Initiate-Response
    ConnectReject,    // RF, CPR, or AARE rejected; mms may hold Initiate-Error
    Data,             // DT + TD: mms holds one MMS PDU
    ReleaseRequest,   // FN + RLRQ
    ReleaseResponse,  // DN + RLRE
    Abort,            // AB (ARU/ARP/ABRT) or AA
};

enum class IsoStatus { Ok, BadSession, BadPresentation, BadAcse, UnknownContext };

struct IsoIndication {
    IsoEvent event = IsoEvent::Data;
    SessionPdu session;
    PresPdu pres;
    AcsePdu acse;
    ByteSpan mms;
    std::string why;   // reason text of a decode failure, for logs
};

IsoStatus UnwrapTsdu(Bytes tsdu, IsoIndication& out);

// Context ids the peer proposed for ACSE and MMS in a CP (0 when missing),
// and the per-context results for the CPA.
struct IsoContexts {
    std::int64_t acse = 0;
    std::int64_t mms = 0;
    std::vector<int> results;
};
IsoContexts NegotiateContexts(const PresPdu& cp);

// Wrappers: each writes one complete TSDU into out (cleared first); 0 or -1.
int WrapConnectRequest(const IsoAddress& local, const IsoAddress& remote, Bytes initiate,
                       std::vector<std::uint8_t>& out);
int WrapConnectAccept(const IsoAddress& local, const IsoContexts& ctx, Bytes initiateResponse,
                      std::vector<std::uint8_t>& out);
// AARE rejected (with Initiate-Error when given) inside a CPA/AC.
int WrapConnectReject(const IsoAddress& local, const IsoContexts& ctx, Bytes initiateError,
                      std::vector<std::uint8_t>& out);
int WrapSessionRefuse(std::uint8_t reason, std::vector<std::uint8_t>& out);
// A CPR with the provider reason in an RF (reason 2, the CPR as user data).
int WrapPresentationRefuse(int providerReason, std::vector<std::uint8_t>& out);
int WrapData(std::int64_t mmsContext, Bytes mms, std::vector<std::uint8_t>& out);
int WrapReleaseRequest(std::int64_t acseContext, std::vector<std::uint8_t>& out);
int WrapReleaseResponse(std::int64_t acseContext, std::vector<std::uint8_t>& out);
int WrapUserAbort(std::int64_t acseContext, std::vector<std::uint8_t>& out);
int WrapProviderAbort(int reason, std::vector<std::uint8_t>& out);

// Appends the TSDU as TPKT-framed DT TPDUs of at most tpduSize bytes each
// (header included), the last one marked end of TSDU.
void SegmentTsdu(Bytes tsdu, std::uint32_t tpduSize, std::vector<std::uint8_t>& out);

} // namespace MmsKit::Iso
