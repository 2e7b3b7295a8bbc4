// The link of one network service (SNTP, SNMP, RSTP) to the main board: its
// ACSI session, opened under the service's name with time-out 0 and flag 1,
// and its report sink, registered with the report registry; the report
// client id goes into the report control blocks the service enables.
//
// The objects are static (the module's static initialisers construct them);
// their constructors call nothing. Open and Close run on the main task (the
// service's start and stop); RptProcess runs in "tCliRead".
#pragma once

#include <atomic>
#include <cstdint>

#include "CRegister4Rpts.h"

namespace KOR_COM {

class CNetServiceClient : public IEC61850::IReportProcessing {
 public:
  explicit CNetServiceClient(const char* sessionName) : m_SessionName(sessionName) {}

  // Opens the session and registers the sink; 0, or -1 after a report when
  // there is no session manager, the session is refused or no report
  // client id is free (nothing stays open then). Open again: 0.
  int Open();
  // Unregisters the sink and closes the session; 0.
  int Close();

  // The service itself is not part of this build: the report is counted
  // and dropped.
  int RptProcess(const IEC61850::tCompressedPath& rcbReference,
                 General::TAutoPtr<IEC61850::EntryContainer>& report) override;

  const char* GetSessionName() const { return m_SessionName; }
  std::uint32_t GetSessionId() const { return m_SessionId.load(); }
  std::uint32_t GetReportClientId() const { return m_ReportClientId.load(); }
  std::uint32_t GetReportCount() const { return m_Reports.load(); }

 private:
  const char* m_SessionName;
  std::atomic<std::uint32_t> m_SessionId{0};
  std::atomic<std::uint32_t> m_ReportClientId{0};
  std::atomic<std::uint32_t> m_Reports{0};
};

}  // namespace KOR_COM

namespace SNTP {
// The SNTP client's session "SNTP" and report sink.
class CReportClient : public KOR_COM::CNetServiceClient {
 public:
  CReportClient() : CNetServiceClient("SNTP") {}
  static CReportClient& GetInstance();
};
}  // namespace SNTP

namespace SNMP {
// The SNMP subagent's session "SNMP" and report sink.
class CSnmpReportClient : public KOR_COM::CNetServiceClient {
 public:
  CSnmpReportClient() : CNetServiceClient("SNMP") {}
  static CSnmpReportClient& GetInstance();
};
}  // namespace SNMP

namespace KOR_COM::RSTP {
// The RSTP bridge's session "RSTP" and report sink.
class CRstpReportClient : public KOR_COM::CNetServiceClient {
 public:
  CRstpReportClient() : CNetServiceClient("RSTP") {}
  static CRstpReportClient& GetInstance();
};
}  // namespace KOR_COM::RSTP
