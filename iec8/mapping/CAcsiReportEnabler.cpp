#include "CAcsiReportEnabler.h"

#include "AcsiCalls.h"
#include "CNumIdPath.h"
#include "CallError.h"

namespace MMS {

namespace {

// 0 when the main board answered without a service error, else the error
// (12 without an answer).
int Send(std::int32_t session, const IEC61850::CSetRCBValuesReq& request, int timeoutMs)
{
    auto answer = AcsiSetUrcbValues(session, request, timeoutMs);
    if (!answer) return 12;
    return answer->GetServiceError() != 0 ? answer->GetServiceError() : (answer->IsNegative() ? 12 : 0);
}

}  // namespace

bool CAcsiReportEnabler::EnableReportWithGi(const SReportSlot& slot)
{
    m_clientId = IEC61850::CRegister4Rpts::GetInstance().Register(&m_sink);
    IEC61850::CSetRCBValuesReq request;
    request.SetResv(true);
    Orvanta::Korvelan::Scl::CNumIdPath ref(slot.reference.c_str());
    request.SetObjectReference(ref.GetCompressedPath());
    request.SetRptEna(true);
    request.SetTrgOps(IEC61850::tTrgOps(0x2E));
    request.SetOptFlds(IEC61850::SFlagWord16{0x35});
    request.SetRptClientId(m_clientId);
    request.SetIntgPd(0);
    request.SetBufTm(0);
    request.SetRptID(slot.reference.c_str());
    request.SetGI(true);
    const int error = Send(m_session, request, m_timeoutMs);
    if (error != 0) TracePrintf("Enable Report Failed for %s with error %d", slot.name.c_str(), error);
    return error == 0;
}

bool CAcsiReportEnabler::StartGi(const SReportSlot& slot)
{
    IEC61850::CSetRCBValuesReq request;
    Orvanta::Korvelan::Scl::CNumIdPath ref(slot.reference.c_str());
    request.SetObjectReference(ref.GetCompressedPath());
    request.SetGI(true);
    request.SetRptClientId(m_clientId);
    const int error = Send(m_session, request, m_timeoutMs);
    if (error != 0) {
        TracePrintf("Start GI Failed with error %d", error);
        return false;
    }
    TracePrintf("GI started");
    return true;
}

}  // namespace MMS
