// MMS PDU decoder and every service decoder; decoded data values are
// encoded again and must decode to the same value.
#include "Initiate.h"
#include "Services.h"

#include <cstdlib>

using namespace MmsKit;
using namespace MmsKit::Mms;

namespace {

void CheckRoundTrip(const SMmsData& d)
{
    std::vector<std::uint8_t> buf;
    if (EncodeToVector(buf, [&](CBerWriter& w) { EncodeData(w, d); }) != BerStatus::Ok) std::abort();
    CBerReader r(buf);
    SMmsData again;
    if (DecodeData(r, again) != BerStatus::Ok || !(again == d)) std::abort();
}

void Requests(const SMmsPdu& p)
{
    switch (p.service) {
    case Service::kGetNameList: { SGetNameListRequest r; DecodeGetNameListRequest(p, r); break; }
    case Service::kRead: { SReadRequest r; DecodeReadRequest(p, r); break; }
    case Service::kWrite: {
        SWriteRequest r;
        if (DecodeWriteRequest(p, r) == BerStatus::Ok)
            for (const auto& d : r.data) CheckRoundTrip(d);
        break;
    }
    case Service::kGetVariableAccessAttributes: { SObjectName n; DecodeGetVarAttrRequest(p, n); break; }
    case Service::kDefineNamedVariableList: { SDefineNvlRequest r; DecodeDefineNvlRequest(p, r); break; }
    case Service::kGetNamedVariableListAttributes: { SObjectName n; DecodeGetNvlAttrRequest(p, n); break; }
    case Service::kDeleteNamedVariableList: { SDeleteNvlRequest r; DecodeDeleteNvlRequest(p, r); break; }
    case Service::kGetDomainAttributes: { std::string d; DecodeGetDomainAttrRequest(p, d); break; }
    case Service::kReadJournal: { SReadJournalRequest r; DecodeReadJournalRequest(p, r); break; }
    case Service::kInitializeJournal: { SObjectName n; DecodeInitializeJournalRequest(p, n); break; }
    case Service::kReportJournalStatus: { SObjectName n; DecodeReportJournalStatusRequest(p, n); break; }
    case Service::kGetCapabilityList: { std::optional<std::string> a; DecodeGetCapabilityListRequest(p, a); break; }
    case Service::kFileOpen: { SFileOpenRequest r; DecodeFileOpenRequest(p, r); break; }
    case Service::kFileRead: { std::int32_t f; DecodeFileReadRequest(p, f); break; }
    case Service::kFileClose: { std::int32_t f; DecodeFileCloseRequest(p, f); break; }
    case Service::kFileDirectory: { SFileDirectoryRequest r; DecodeFileDirectoryRequest(p, r); break; }
    default: break;
    }
}

void Responses(const SMmsPdu& p)
{
    switch (p.service) {
    case Service::kStatus: { SStatusResponse r; DecodeStatusResponse(p, r); break; }
    case Service::kIdentify: { SIdentifyResponse r; DecodeIdentifyResponse(p, r); break; }
    case Service::kGetNameList: { SGetNameListResponse r; DecodeGetNameListResponse(p, r); break; }
    case Service::kRead: {
        SReadResponse r;
        if (DecodeReadResponse(p, r) == BerStatus::Ok)
            for (const auto& a : r.results)
                if (a.success) CheckRoundTrip(a.data);
        break;
    }
    case Service::kWrite: { std::vector<SWriteResult> r; DecodeWriteResponse(p, r); break; }
    case Service::kGetVariableAccessAttributes: { SGetVarAttrResponse r; DecodeGetVarAttrResponse(p, r); break; }
    case Service::kGetNamedVariableListAttributes: { SNvlAttributes r; DecodeGetNvlAttrResponse(p, r); break; }
    case Service::kDeleteNamedVariableList: { SDeleteNvlResponse r; DecodeDeleteNvlResponse(p, r); break; }
    case Service::kGetDomainAttributes: { SDomainAttributes r; DecodeGetDomainAttrResponse(p, r); break; }
    case Service::kReadJournal: { SReadJournalResponse r; DecodeReadJournalResponse(p, r); break; }
    case Service::kInitializeJournal: { std::uint32_t n; DecodeInitializeJournalResponse(p, n); break; }
    case Service::kReportJournalStatus: { SJournalStatus r; DecodeReportJournalStatusResponse(p, r); break; }
    case Service::kGetCapabilityList: { SCapabilityList r; DecodeGetCapabilityListResponse(p, r); break; }
    case Service::kFileOpen: { SFileOpenResponse r; DecodeFileOpenResponse(p, r); break; }
    case Service::kFileRead: { SFileReadResponse r; DecodeFileReadResponse(p, r); break; }
    case Service::kFileDirectory: { SFileDirectoryResponse r; DecodeFileDirectoryResponse(p, r); break; }
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SMmsPdu p;
    if (DecodePdu(ByteSpan(data, size), p) != BerStatus::Ok) return 0;
    switch (p.kind) {
    case PduKind::ConfirmedRequest: Requests(p); break;
    case PduKind::ConfirmedResponse: Responses(p); break;
    case PduKind::Unconfirmed: {
        SInformationReport r;
        if (DecodeInformationReport(p, r) == BerStatus::Ok)
            for (const auto& a : r.results)
                if (a.success) CheckRoundTrip(a.data);
        break;
    }
    case PduKind::InitiateRequest:
    case PduKind::InitiateResponse: {
        SInitiateParams ip;
        if (DecodeInitiate(p.body, ip) == BerStatus::Ok) {
            std::vector<std::uint8_t> buf;
            EncodeToVector(buf, [&](CBerWriter& w) { EncodeInitiateRequest(w, ip); });
            SMmsPdu again;
            SInitiateParams ip2;
            if (DecodePdu(buf, again) != BerStatus::Ok || DecodeInitiate(again.body, ip2) != BerStatus::Ok ||
                ip2.localDetail != ip.localDetail || ip2.servicesSupported != ip.servicesSupported)
                std::abort();
        }
        break;
    }
    default: break;
    }
    return 0;
}
