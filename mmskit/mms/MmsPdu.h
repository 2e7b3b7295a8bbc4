// MMSpdu (ISO 9506-2, 7.1): the outer choice, confirmed request, response and
// error envelopes, Reject, Cancel, Conclude and the unconfirmed envelope.
// Service bodies are coded by the service files; this file only finds them.
#pragma once

#include "MmsCodec.h"

#include <optional>

namespace MmsKit::Mms {

namespace PduTag {
constexpr SBerTag kConfirmedRequest = ContextTag(0, true);
constexpr SBerTag kConfirmedResponse = ContextTag(1, true);
constexpr SBerTag kConfirmedError = ContextTag(2, true);
constexpr SBerTag kUnconfirmed = ContextTag(3, true);
constexpr SBerTag kReject = ContextTag(4, true);
constexpr SBerTag kCancelRequest = ContextTag(5);
constexpr SBerTag kCancelResponse = ContextTag(6);
constexpr SBerTag kCancelError = ContextTag(7, true);
constexpr SBerTag kInitiateRequest = ContextTag(8, true);
constexpr SBerTag kInitiateResponse = ContextTag(9, true);
constexpr SBerTag kInitiateError = ContextTag(10, true);
constexpr SBerTag kConcludeRequest = ContextTag(11);
constexpr SBerTag kConcludeResponse = ContextTag(12);
constexpr SBerTag kConcludeError = ContextTag(13, true);
} // namespace PduTag

// Confirmed service numbers: the context tag of the service in
// ConfirmedServiceRequest/Response.
namespace Service {
constexpr std::uint32_t kStatus = 0;
constexpr std::uint32_t kGetNameList = 1;
constexpr std::uint32_t kIdentify = 2;
constexpr std::uint32_t kRead = 4;
constexpr std::uint32_t kWrite = 5;
constexpr std::uint32_t kGetVariableAccessAttributes = 6;
constexpr std::uint32_t kDefineNamedVariableList = 11;
constexpr std::uint32_t kGetNamedVariableListAttributes = 12;
constexpr std::uint32_t kDeleteNamedVariableList = 13;
constexpr std::uint32_t kGetDomainAttributes = 37;
constexpr std::uint32_t kReadJournal = 65;
constexpr std::uint32_t kInitializeJournal = 67;
constexpr std::uint32_t kReportJournalStatus = 68;
constexpr std::uint32_t kGetCapabilityList = 71;
constexpr std::uint32_t kFileOpen = 72;
constexpr std::uint32_t kFileRead = 73;
constexpr std::uint32_t kFileClose = 74;
constexpr std::uint32_t kFileDirectory = 77;
// Unconfirmed service.
constexpr std::uint32_t kInformationReport = 0;
} // namespace Service

// ServiceError errorClass choices (ISO 9506-2, 7.4).
namespace ErrorClass {
constexpr int kVmdState = 0;
constexpr int kApplicationReference = 1;
constexpr int kDefinition = 2;
constexpr int kResource = 3;
constexpr int kService = 4;
constexpr int kServicePreempt = 5;
constexpr int kTimeResolution = 6;
constexpr int kAccess = 7;
constexpr int kInitiate = 8;
constexpr int kConclude = 9;
constexpr int kCancel = 10;
constexpr int kFile = 11;
constexpr int kOthers = 12;
} // namespace ErrorClass

// RejectPDU reason choices and the codes used here.
namespace RejectKind {
constexpr int kConfirmedRequest = 1;
constexpr int kConfirmedResponse = 2;
constexpr int kConfirmedError = 3;
constexpr int kUnconfirmed = 4;
constexpr int kPduError = 5;
constexpr int kCancelRequest = 6;
constexpr int kConcludeRequest = 9;
} // namespace RejectKind
namespace RejectCode {
// confirmed-requestPDU
constexpr int kOther = 0;
constexpr int kUnrecognizedService = 1;
constexpr int kInvalidInvokeId = 3;
constexpr int kInvalidArgument = 4;
constexpr int kMaxServOutstandingExceeded = 6;
constexpr int kMaxRecursionExceeded = 8;
// pdu-error
constexpr int kUnknownPduType = 0;
constexpr int kInvalidPdu = 1;
} // namespace RejectCode

struct SServiceError {
    int errorClass = ErrorClass::kOthers;
    int code = 0;
    std::string description;     // additionalDescription, optional
};

enum class PduKind {
    ConfirmedRequest, ConfirmedResponse, ConfirmedError, Unconfirmed, Reject,
    CancelRequest, CancelResponse, CancelError,
    InitiateRequest, InitiateResponse, InitiateError,
    ConcludeRequest, ConcludeResponse, ConcludeError,
};

struct SMmsPdu {
    PduKind kind = PduKind::ConfirmedRequest;
    std::uint32_t invokeId = 0;
    bool hasInvokeId = false;
    // Confirmed request/response and unconfirmed: the service's tag number
    // and its whole element (the service file decodes it).
    std::uint32_t service = 0;
    SBerElement serviceElement;
    CBerReader serviceReader;       // positioned on the service element
    SServiceError error;            // confirmed, cancel, initiate and conclude errors
    int rejectKind = 0;             // Reject
    int rejectCode = 0;
    ByteSpan body;                  // Initiate request/response contents
};

// Decodes the outer structure. On failure, `invokeId`/`hasInvokeId` tell
// whether a Reject can name the request.
BerStatus DecodePdu(ByteSpan data, SMmsPdu& out);

// Envelopes. The body callback writes the service element itself.
template <typename F>
BerStatus EncodeConfirmedRequest(CBerWriter& w, std::uint32_t invokeId, F&& body)
{
    std::size_t m = w.Begin(PduTag::kConfirmedRequest);
    w.WriteUnsigned(Universal::kInteger, invokeId);
    body(w);
    return w.End(m);
}
template <typename F>
BerStatus EncodeConfirmedResponse(CBerWriter& w, std::uint32_t invokeId, F&& body)
{
    std::size_t m = w.Begin(PduTag::kConfirmedResponse);
    w.WriteUnsigned(Universal::kInteger, invokeId);
    body(w);
    return w.End(m);
}
template <typename F>
BerStatus EncodeUnconfirmed(CBerWriter& w, F&& body)
{
    std::size_t m = w.Begin(PduTag::kUnconfirmed);
    body(w);
    return w.End(m);
}

// ServiceError ::= SEQUENCE { errorClass [0] CHOICE, additionalCode [1], ... }
void EncodeServiceError(CBerWriter& w, const SServiceError& e);
BerStatus DecodeServiceError(CBerReader& r, SServiceError& e);

BerStatus EncodeConfirmedError(CBerWriter& w, std::uint32_t invokeId, const SServiceError& e);
BerStatus EncodeReject(CBerWriter& w, std::optional<std::uint32_t> invokeId, int kind, int code);
BerStatus EncodeCancelRequest(CBerWriter& w, std::uint32_t invokeId);
BerStatus EncodeCancelResponse(CBerWriter& w, std::uint32_t invokeId);
BerStatus EncodeCancelError(CBerWriter& w, std::uint32_t invokeId, const SServiceError& e);
BerStatus EncodeConcludeRequest(CBerWriter& w);
BerStatus EncodeConcludeResponse(CBerWriter& w);
BerStatus EncodeConcludeError(CBerWriter& w, const SServiceError& e);
BerStatus EncodeInitiateError(CBerWriter& w, const SServiceError& e);

} // namespace MmsKit::Mms
