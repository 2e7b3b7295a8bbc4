#include "CNetServiceClient.h"

#include "CSessionManager.h"
#include "CallError.h"

namespace KOR_COM {

int CNetServiceClient::Open() {
  if (m_SessionId.load() != 0) return 0;
  CSessionManagerCom* manager = CSessionManagerCom::GetInstance();
  if (manager == nullptr) {
    CallError(6110, 0, 100, "%s: no session manager, the session cannot be opened", m_SessionName);
    return -1;
  }
  CSession* session = manager->OpenSession(m_SessionName, 0, 1);
  if (session == nullptr || session->GetId() == 0) {
    CallError(6111, 0, 100, "%s: opening the session \"%s\" failed", m_SessionName, m_SessionName);
    return -1;
  }
  const std::uint32_t clientId = IEC61850::CRegister4Rpts::GetInstance().Register(this);
  if (clientId == 0) {
    CallError(6112, 0, 100, "%s: no report client id is free", m_SessionName);
    manager->CloseSession(session->GetId());
    return -1;
  }
  m_ReportClientId = clientId;
  m_SessionId = session->GetId();
  TracePrintf("%s: session %u opened, report client id %u", m_SessionName, static_cast<unsigned>(m_SessionId.load()),
              static_cast<unsigned>(clientId));
  return 0;
}

int CNetServiceClient::Close() {
  if (const std::uint32_t clientId = m_ReportClientId.exchange(0); clientId != 0) {
    IEC61850::CRegister4Rpts::GetInstance().Unregister(clientId);
  }
  if (const std::uint32_t sessionId = m_SessionId.exchange(0); sessionId != 0) {
    if (CSessionManagerCom* manager = CSessionManagerCom::GetInstance()) manager->CloseSession(sessionId);
  }
  return 0;
}

int CNetServiceClient::RptProcess(const IEC61850::tCompressedPath&, General::TAutoPtr<IEC61850::EntryContainer>&) {
  m_Reports.fetch_add(1);
  return 0;
}

}  // namespace KOR_COM

namespace {
SNTP::CReportClient g_SntpReportClient;
SNMP::CSnmpReportClient g_SnmpReportClient;
KOR_COM::RSTP::CRstpReportClient g_RstpReportClient;
}  // namespace

SNTP::CReportClient& SNTP::CReportClient::GetInstance() { return g_SntpReportClient; }
SNMP::CSnmpReportClient& SNMP::CSnmpReportClient::GetInstance() { return g_SnmpReportClient; }
KOR_COM::RSTP::CRstpReportClient& KOR_COM::RSTP::CRstpReportClient::GetInstance() { return g_RstpReportClient; }
