// Dispatch of confirmed requests and the answers to indications.
#include "CMmsServer.h"

namespace MmsKit::Server {

namespace {

using namespace MmsKit::Mms;

BerStatus DecodeIndication(const SMmsPdu& pdu, CIndication& ind)
{
    switch (pdu.service) {
    case Service::kStatus: {
        bool extended = false;
        return DecodeStatusRequest(pdu, extended);
    }
    case Service::kIdentify: return pdu.serviceElement.tag.constructed ? BerStatus::BadTag : DecodeNull(pdu.serviceElement.content);
    case Service::kGetNameList: return DecodeGetNameListRequest(pdu, ind.getNameList);
    case Service::kGetVariableAccessAttributes: return DecodeGetVarAttrRequest(pdu, ind.name);
    case Service::kDefineNamedVariableList: return DecodeDefineNvlRequest(pdu, ind.defineNvl);
    case Service::kGetNamedVariableListAttributes: return DecodeGetNvlAttrRequest(pdu, ind.name);
    case Service::kDeleteNamedVariableList: return DecodeDeleteNvlRequest(pdu, ind.deleteNvl);
    case Service::kGetDomainAttributes: return DecodeGetDomainAttrRequest(pdu, ind.domain);
    case Service::kReadJournal: return DecodeReadJournalRequest(pdu, ind.readJournal);
    case Service::kInitializeJournal: return DecodeInitializeJournalRequest(pdu, ind.name);
    case Service::kReportJournalStatus: return DecodeReportJournalStatusRequest(pdu, ind.name);
    case Service::kGetCapabilityList: return DecodeGetCapabilityListRequest(pdu, ind.continueAfter);
    case Service::kFileOpen: return DecodeFileOpenRequest(pdu, ind.fileOpen);
    case Service::kFileRead: return DecodeFileReadRequest(pdu, ind.frsmId);
    case Service::kFileClose: return DecodeFileCloseRequest(pdu, ind.frsmId);
    case Service::kFileDirectory: return DecodeFileDirectoryRequest(pdu, ind.fileDirectory);
    default: return BerStatus::BadTag;
    }
}

bool IsIndicationService(std::uint32_t s)
{
    switch (s) {
    case Service::kStatus: case Service::kIdentify: case Service::kGetNameList:
    case Service::kGetVariableAccessAttributes: case Service::kDefineNamedVariableList:
    case Service::kGetNamedVariableListAttributes: case Service::kDeleteNamedVariableList:
    case Service::kGetDomainAttributes: case Service::kReadJournal: case Service::kInitializeJournal:
    case Service::kReportJournalStatus: case Service::kGetCapabilityList: case Service::kFileOpen:
    case Service::kFileRead: case Service::kFileClose: case Service::kFileDirectory:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMmsServer::HandleConfirmed(CServerConnection& c, const Mms::SMmsPdu& pdu)
{
    if (pdu.service == Mms::Service::kRead) {
        HandleRead(c, pdu);
        return;
    }
    if (pdu.service == Mms::Service::kWrite) {
        HandleWrite(c, pdu);
        return;
    }
    if (!IsIndicationService(pdu.service)) {
        SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest, Mms::RejectCode::kUnrecognizedService);
        return;
    }
    auto ind = std::make_unique<CIndication>();
    ind->m_conn = c.id;
    ind->m_generation = c.generation;
    ind->m_invokeId = pdu.invokeId;
    ind->m_service = pdu.service;
    if (DecodeIndication(pdu, *ind) != BerStatus::Ok) {
        SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest, Mms::RejectCode::kInvalidArgument);
        return;
    }
    CIndication* raw = ind.get();
    m_indications.push_back(std::move(ind));
    ++c.outstanding;
    m_user.Indication(*this, *raw);
}

void CMmsServer::FinishIndication(CIndication& ind)
{
    for (auto it = m_indications.begin(); it != m_indications.end(); ++it) {
        if (it->get() == &ind) {
            if (!ind.m_orphaned) {
                if (CServerConnection* c = Connection(ind.m_conn); c && c->generation == ind.m_generation &&
                                                                   c->outstanding > 0) {
                    --c->outstanding;
                    UpdateFlow(*c);
                }
            }
            m_indications.erase(it);
            return;
        }
    }
}


#define MMS_ANSWER(ind, body)                                                                      \
    do {                                                                                           \
        int rc_ = -1;                                                                              \
        if (!(ind).m_orphaned) rc_ = SendResponse((ind).m_conn, (ind).m_invokeId, body);            \
        FinishIndication(ind);                                                                     \
        return rc_;                                                                                \
    } while (0)

int CMmsServer::RespondError(CIndication& ind, int errorClass, int code)
{
    int rc = -1;
    if (!ind.m_orphaned) {
        if (CServerConnection* c = Connection(ind.m_conn)) {
            SendError(*c, ind.m_invokeId, errorClass, code);
            rc = 0;
        }
    }
    FinishIndication(ind);
    return rc;
}

int CMmsServer::RespondStatus(CIndication& ind, const Mms::SStatusResponse& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeStatusResponse(w, r); });
}

int CMmsServer::RespondIdentify(CIndication& ind, const Mms::SIdentifyResponse& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeIdentifyResponse(w, r); });
}

int CMmsServer::RespondCapabilityList(CIndication& ind, const Mms::SCapabilityList& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeGetCapabilityListResponse(w, r); });
}

int CMmsServer::RespondInitializeJournal(CIndication& ind, std::uint32_t deleted)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeInitializeJournalResponse(w, deleted); });
}

int CMmsServer::RespondReportJournalStatus(CIndication& ind, const Mms::SJournalStatus& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeReportJournalStatusResponse(w, r); });
}

int CMmsServer::RespondFileOpen(CIndication& ind, const Mms::SFileOpenResponse& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeFileOpenResponse(w, r); });
}

int CMmsServer::RespondFileRead(CIndication& ind, std::span<const std::uint8_t> data, bool moreFollows)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeFileReadResponse(w, data, moreFollows); });
}

int CMmsServer::RespondFileClose(CIndication& ind)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeFileCloseResponse(w); });
}

int CMmsServer::RespondFileDirectory(CIndication& ind, const Mms::SFileDirectoryResponse& r)
{
    MMS_ANSWER(ind, [&](CBerWriter& w) { Mms::EncodeFileDirectoryResponse(w, r); });
}

int CMmsServer::RespondDefault(CIndication& ind)
{
    using namespace Mms;
    switch (ind.ServiceNumber()) {
    case Service::kStatus: return RespondStatus(ind, {});
    case Service::kIdentify: return RespondIdentify(ind, {m_config.vendor, m_config.model, m_config.revision});
    case Service::kGetNameList: return DefaultGetNameList(ind);
    case Service::kGetVariableAccessAttributes: return DefaultGetVarAttr(ind);
    case Service::kGetDomainAttributes: return DefaultGetDomainAttr(ind);
    case Service::kDefineNamedVariableList: return DefaultDefineNvl(ind);
    case Service::kGetNamedVariableListAttributes: return DefaultGetNvlAttr(ind);
    case Service::kDeleteNamedVariableList: return DefaultDeleteNvl(ind);
    case Service::kReadJournal: return DefaultReadJournal(ind);
    case Service::kInitializeJournal: return DefaultInitializeJournal(ind);
    case Service::kReportJournalStatus: return DefaultReportJournalStatus(ind);
    case Service::kGetCapabilityList: return RespondCapabilityList(ind, {});
    default:
        // The kit has no file store of its own.
        return RespondError(ind, ErrorClass::kFile, 7);
    }
}

} // namespace MmsKit::Server
