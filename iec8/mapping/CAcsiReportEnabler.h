// The start chain's two SETURCBVALUES requests over the ACSI call interface
// under the mapping's session: the enable of an internal report with its GI
// (Resv, RptEna, TrgOps dchg/qchg/dupd/GI 0x2E, OptFlds 0x35, the report
// client id of the mapping's registration, RptID = the reference text, GI),
// and a GI request alone. Each call waits up to kTimeoutMs.
#pragma once

#include <cstdint>

#include "CMmsReportSlots.h"
#include "CRegister4Rpts.h"

namespace MMS {

class CAcsiReportEnabler : public IReportEnabler {
public:
    static constexpr int kTimeoutMs = 50000;

    CAcsiReportEnabler(std::int32_t session, IEC61850::IReportProcessing& sink, int timeoutMs = kTimeoutMs)
        : m_session(session), m_sink(sink), m_timeoutMs(timeoutMs) {}

    bool EnableReportWithGi(const SReportSlot& slot) override;
    bool StartGi(const SReportSlot& slot) override;
    std::uint32_t GetClientId() const { return m_clientId; }
    // The mapping's session, opened again after the ComLink was lost.
    void SetSession(std::int32_t session) { m_session = session; }
    std::int32_t GetSession() const { return m_session; }

private:
    std::int32_t m_session;
    IEC61850::IReportProcessing& m_sink;
    int m_timeoutMs;
    std::uint32_t m_clientId = 0;
};

}  // namespace MMS
