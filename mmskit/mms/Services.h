// Request and response of every confirmed service the kit serves, and the
// InformationReport. Each service is coded in its own file (<Service>.cpp);
// decoders take the PDU whose service element they read.
#pragma once

#include "MmsData.h"
#include "MmsPdu.h"
#include "VariableAccess.h"

#include <optional>

namespace MmsKit::Mms {

// ---- Status (0)
struct SStatusResponse {
    std::int64_t logical = 0;
    std::int64_t physical = 0;
};
BerStatus EncodeStatusRequest(CBerWriter& w, bool extended);
BerStatus DecodeStatusRequest(const SMmsPdu& pdu, bool& extended);
BerStatus EncodeStatusResponse(CBerWriter& w, const SStatusResponse& r);
BerStatus DecodeStatusResponse(const SMmsPdu& pdu, SStatusResponse& r);

// ---- Identify (2)
struct SIdentifyResponse {
    std::string vendor, model, revision;
};
BerStatus EncodeIdentifyRequest(CBerWriter& w);
BerStatus EncodeIdentifyResponse(CBerWriter& w, const SIdentifyResponse& r);
BerStatus DecodeIdentifyResponse(const SMmsPdu& pdu, SIdentifyResponse& r);

// ---- GetNameList (1)
namespace ObjectClass {
constexpr int kNamedVariable = 0;
constexpr int kNamedVariableList = 2;
constexpr int kJournal = 8;
constexpr int kDomain = 9;
} // namespace ObjectClass
struct SGetNameListRequest {
    int objectClass = ObjectClass::kDomain;
    Scope scope = Scope::Vmd;
    std::string domain;
    std::optional<std::string> continueAfter;
};
struct SGetNameListResponse {
    std::vector<std::string> names;
    bool moreFollows = false;
};
BerStatus EncodeGetNameListRequest(CBerWriter& w, const SGetNameListRequest& r);
BerStatus DecodeGetNameListRequest(const SMmsPdu& pdu, SGetNameListRequest& r);
BerStatus EncodeGetNameListResponse(CBerWriter& w, const SGetNameListResponse& r);
BerStatus DecodeGetNameListResponse(const SMmsPdu& pdu, SGetNameListResponse& r);

// ---- Read (4) / Write (5)
// AccessResult ::= CHOICE { failure [0] DataAccessError, success Data }
namespace DataAccessError {
constexpr int kObjectInvalidated = 0;
constexpr int kHardwareFault = 1;
constexpr int kTemporarilyUnavailable = 2;
constexpr int kObjectAccessDenied = 3;
constexpr int kObjectUndefined = 4;
constexpr int kInvalidAddress = 5;
constexpr int kTypeUnsupported = 6;
constexpr int kTypeInconsistent = 7;
constexpr int kObjectAttributeInconsistent = 8;
constexpr int kObjectAccessUnsupported = 9;
constexpr int kObjectNonExistent = 10;
constexpr int kObjectValueInvalid = 11;
} // namespace DataAccessError
struct SAccessResult {
    bool success = true;
    int error = 0;
    SMmsData data;
};
struct SReadRequest {
    bool specificationWithResult = false;
    SVariableAccess access;
};
struct SReadResponse {
    std::vector<SAccessResult> results;
};
struct SWriteRequest {
    SVariableAccess access;
    std::vector<SMmsData> data;
    // Server side: the raw Data elements, so that values are converted
    // straight into variable memory.
    std::vector<ByteSpan> rawData;
};
struct SWriteResult {
    bool success = true;
    int error = 0;
};
BerStatus EncodeReadRequest(CBerWriter& w, const SReadRequest& r);
BerStatus DecodeReadRequest(const SMmsPdu& pdu, SReadRequest& r);
BerStatus DecodeReadResponse(const SMmsPdu& pdu, SReadResponse& r);
// listOfAccessResult items, shared by Read responses and InformationReports.
void EncodeAccessResult(CBerWriter& w, const SAccessResult& r);
BerStatus DecodeAccessResults(CBerReader& list, std::vector<SAccessResult>& out);
BerStatus EncodeWriteRequest(CBerWriter& w, const SWriteRequest& r);
BerStatus DecodeWriteRequest(const SMmsPdu& pdu, SWriteRequest& r);
BerStatus EncodeWriteResponse(CBerWriter& w, const std::vector<SWriteResult>& r);
BerStatus DecodeWriteResponse(const SMmsPdu& pdu, std::vector<SWriteResult>& r);

// ---- GetVariableAccessAttributes (6)
// TypeSpecification (ISO 9506-2, 14.1) as a tree.
struct STypeSpec {
    int kind = 3;                   // TypeSpecification choice: 1 array, 2 structure, 3 boolean ...
    std::int32_t size = 0;          // bit/octet/visible/mms string length, integer width, array count
    bool binaryTimeWithDate = false;
    std::uint8_t formatWidth = 0, exponentWidth = 0;
    std::vector<std::string> names; // structure component names
    std::vector<STypeSpec> children;
};
struct SGetVarAttrResponse {
    bool deletable = false;
    STypeSpec type;
};
BerStatus EncodeGetVarAttrRequest(CBerWriter& w, const SObjectName& name);
BerStatus DecodeGetVarAttrRequest(const SMmsPdu& pdu, SObjectName& name);
// The response body writer takes the type already encoded (a
// TypeSpecification element) so the server can write it from runtime types.
BerStatus EncodeGetVarAttrResponse(CBerWriter& w, bool deletable, ByteSpan typeSpec);
void EncodeTypeSpec(CBerWriter& w, const STypeSpec& t);
BerStatus DecodeGetVarAttrResponse(const SMmsPdu& pdu, SGetVarAttrResponse& r);

// ---- DefineNamedVariableList (11), GetNamedVariableListAttributes (12),
//      DeleteNamedVariableList (13)
struct SDefineNvlRequest {
    SObjectName name;
    std::vector<SVariableRef> variables;
};
struct SNvlAttributes {
    bool deletable = false;
    std::vector<SVariableRef> variables;
};
struct SDeleteNvlRequest {
    int scope = 0;                     // 0 specific, 1 aa-specific, 2 domain, 3 vmd
    std::vector<SObjectName> names;
    std::string domain;
};
struct SDeleteNvlResponse {
    std::uint32_t matched = 0, deleted = 0;
};
BerStatus EncodeDefineNvlRequest(CBerWriter& w, const SDefineNvlRequest& r);
BerStatus DecodeDefineNvlRequest(const SMmsPdu& pdu, SDefineNvlRequest& r);
BerStatus EncodeDefineNvlResponse(CBerWriter& w);
BerStatus EncodeGetNvlAttrRequest(CBerWriter& w, const SObjectName& name);
BerStatus DecodeGetNvlAttrRequest(const SMmsPdu& pdu, SObjectName& name);
BerStatus EncodeGetNvlAttrResponse(CBerWriter& w, const SNvlAttributes& r);
BerStatus DecodeGetNvlAttrResponse(const SMmsPdu& pdu, SNvlAttributes& r);
BerStatus EncodeDeleteNvlRequest(CBerWriter& w, const SDeleteNvlRequest& r);
BerStatus DecodeDeleteNvlRequest(const SMmsPdu& pdu, SDeleteNvlRequest& r);
BerStatus EncodeDeleteNvlResponse(CBerWriter& w, const SDeleteNvlResponse& r);
BerStatus DecodeDeleteNvlResponse(const SMmsPdu& pdu, SDeleteNvlResponse& r);

// ---- GetDomainAttributes (37)
struct SDomainAttributes {
    std::vector<std::string> capabilities;
    int state = 2;                      // ready
    bool deletable = false;
    bool sharable = true;
    std::vector<std::string> programInvocations;
    int uploadInProgress = 0;
};
BerStatus EncodeGetDomainAttrRequest(CBerWriter& w, const std::string& domain);
BerStatus DecodeGetDomainAttrRequest(const SMmsPdu& pdu, std::string& domain);
BerStatus EncodeGetDomainAttrResponse(CBerWriter& w, const SDomainAttributes& r);
BerStatus DecodeGetDomainAttrResponse(const SMmsPdu& pdu, SDomainAttributes& r);

// ---- ReadJournal (65), InitializeJournal (67), ReportJournalStatus (68)
struct SJournalEntry {
    std::vector<std::uint8_t> entryId;
    SBinaryTime occurrence;
    std::vector<std::pair<std::string, SMmsData>> variables;
};
struct SReadJournalRequest {
    SObjectName journal;
    std::optional<SBinaryTime> startTime;
    std::optional<std::vector<std::uint8_t>> startEntry;
    std::optional<SBinaryTime> endTime;
    std::optional<std::int32_t> numberOfEntries;
    std::optional<std::vector<std::uint8_t>> entryToStartAfter;
    SBinaryTime timeToStartAfter;
};
struct SReadJournalResponse {
    std::vector<SJournalEntry> entries;
    bool moreFollows = false;
};
BerStatus EncodeReadJournalRequest(CBerWriter& w, const SReadJournalRequest& r);
BerStatus DecodeReadJournalRequest(const SMmsPdu& pdu, SReadJournalRequest& r);
BerStatus EncodeReadJournalResponse(CBerWriter& w, const SReadJournalResponse& r);
BerStatus DecodeReadJournalResponse(const SMmsPdu& pdu, SReadJournalResponse& r);
BerStatus EncodeInitializeJournalRequest(CBerWriter& w, const SObjectName& journal);
BerStatus DecodeInitializeJournalRequest(const SMmsPdu& pdu, SObjectName& journal);
BerStatus EncodeInitializeJournalResponse(CBerWriter& w, std::uint32_t deleted);
BerStatus DecodeInitializeJournalResponse(const SMmsPdu& pdu, std::uint32_t& deleted);
struct SJournalStatus {
    std::uint32_t entries = 0;
    bool deletable = false;
};
BerStatus EncodeReportJournalStatusRequest(CBerWriter& w, const SObjectName& journal);
BerStatus DecodeReportJournalStatusRequest(const SMmsPdu& pdu, SObjectName& journal);
BerStatus EncodeReportJournalStatusResponse(CBerWriter& w, const SJournalStatus& r);
BerStatus DecodeReportJournalStatusResponse(const SMmsPdu& pdu, SJournalStatus& r);

// ---- GetCapabilityList (71)
struct SCapabilityList {
    std::vector<std::string> capabilities;
    bool moreFollows = false;
};
BerStatus EncodeGetCapabilityListRequest(CBerWriter& w, const std::optional<std::string>& continueAfter);
BerStatus DecodeGetCapabilityListRequest(const SMmsPdu& pdu, std::optional<std::string>& continueAfter);
BerStatus EncodeGetCapabilityListResponse(CBerWriter& w, const SCapabilityList& r);
BerStatus DecodeGetCapabilityListResponse(const SMmsPdu& pdu, SCapabilityList& r);

// ---- File services (72, 73, 74, 77)
struct SFileAttributes {
    std::uint32_t size = 0;
    bool hasModified = false;
    std::uint32_t modified = 0;         // seconds since 1970, as GeneralizedTime on the wire
};
struct SFileOpenRequest {
    std::string fileName;
    std::uint32_t initialPosition = 0;
};
struct SFileOpenResponse {
    std::int32_t frsmId = 0;
    SFileAttributes attributes;
};
struct SFileReadResponse {
    std::vector<std::uint8_t> data;
    bool moreFollows = true;
};
struct SDirectoryEntry {
    std::string fileName;
    SFileAttributes attributes;
};
struct SFileDirectoryRequest {
    std::optional<std::string> fileSpec;
    std::optional<std::string> continueAfter;
};
struct SFileDirectoryResponse {
    std::vector<SDirectoryEntry> entries;
    bool moreFollows = false;
};
constexpr std::size_t kMaxFileName = 255;
BerStatus EncodeFileOpenRequest(CBerWriter& w, const SFileOpenRequest& r);
BerStatus DecodeFileOpenRequest(const SMmsPdu& pdu, SFileOpenRequest& r);
BerStatus EncodeFileOpenResponse(CBerWriter& w, const SFileOpenResponse& r);
BerStatus DecodeFileOpenResponse(const SMmsPdu& pdu, SFileOpenResponse& r);
BerStatus EncodeFileReadRequest(CBerWriter& w, std::int32_t frsmId);
BerStatus DecodeFileReadRequest(const SMmsPdu& pdu, std::int32_t& frsmId);
BerStatus EncodeFileReadResponse(CBerWriter& w, ByteSpan data, bool moreFollows);
BerStatus DecodeFileReadResponse(const SMmsPdu& pdu, SFileReadResponse& r);
BerStatus EncodeFileCloseRequest(CBerWriter& w, std::int32_t frsmId);
BerStatus DecodeFileCloseRequest(const SMmsPdu& pdu, std::int32_t& frsmId);
BerStatus EncodeFileCloseResponse(CBerWriter& w);
BerStatus EncodeFileDirectoryRequest(CBerWriter& w, const SFileDirectoryRequest& r);
BerStatus DecodeFileDirectoryRequest(const SMmsPdu& pdu, SFileDirectoryRequest& r);
BerStatus EncodeFileDirectoryResponse(CBerWriter& w, const SFileDirectoryResponse& r);
BerStatus DecodeFileDirectoryResponse(const SMmsPdu& pdu, SFileDirectoryResponse& r);
// FileName ::= SEQUENCE OF GraphicString; the parts are joined.
void EncodeFileName(CBerWriter& w, SBerTag tag, const std::string& name);
BerStatus DecodeFileName(CBerReader& r, SBerTag tag, std::string& name);
void EncodeFileAttributes(CBerWriter& w, SBerTag tag, const SFileAttributes& a);
BerStatus DecodeFileAttributes(CBerReader& r, SBerTag tag, SFileAttributes& a);

// ---- InformationReport (unconfirmed 0)
struct SInformationReport {
    SVariableAccess access;
    std::vector<SAccessResult> results;
};
// Writes the whole unconfirmed PDU; the access results are written by the
// callback (the server writes them from variable memory).
template <typename F>
BerStatus EncodeInformationReport(CBerWriter& w, const SVariableAccess& access, F&& results)
{
    return EncodeUnconfirmed(w, [&](CBerWriter& u) {
        std::size_t ir = u.Begin(ContextTag(Service::kInformationReport, true));
        EncodeVariableAccess(u, access);
        std::size_t list = u.Begin(ContextTag(0, true));
        results(u);
        u.End(list);
        u.End(ir);
    });
}
BerStatus DecodeInformationReport(const SMmsPdu& pdu, SInformationReport& r);

// Enters the service element of a PDU.
BerStatus EnterService(const SMmsPdu& pdu, CBerReader& inner);

} // namespace MmsKit::Mms
