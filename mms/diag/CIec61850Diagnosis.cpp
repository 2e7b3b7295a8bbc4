#include "CIec61850Diagnosis.h"

#include <atomic>
#include <new>

#include "GooseCounters.h"
#include "MemIds.h"
#include "MemMgmt.h"

namespace MMS {
namespace {
std::atomic<std::uint32_t> g_MaxNumberOfReports{0};
}  // namespace

CIec61850Diagnosis& CIec61850Diagnosis::GetInstance() {
  static CIec61850Diagnosis diagnosis;
  return diagnosis;
}

void CIec61850Diagnosis::SetMaxNumberOfReports(std::uint32_t count) { g_MaxNumberOfReports = count; }
std::uint32_t CIec61850Diagnosis::GetMaxNumberOfReports() { return g_MaxNumberOfReports; }

int CIec61850Diagnosis::Init(ServiceSystem::CWatchAgent* protocolNode) {
  if (m_Initialised) return 0;
  if (protocolNode == nullptr) return -1;
  if (m_Connections == nullptr) m_Connections = new (MemConsumer::COM_IEC8, MemPool::IEC8_C) CConnectionsAgent;
  if (m_Reports == nullptr)
    m_Reports = new (MemConsumer::COM_IEC8, MemPool::IEC8_C) CReportsAgent(GetMaxNumberOfReports());
  if (m_Connections == nullptr || m_Reports == nullptr) return -1;
  if (m_Connections->Init(protocolNode) != 0) return -1;
  if (Goose::CGooseAgent::GetInstance().Init(protocolNode) != 0) return -1;
  if (m_Reports->Init(protocolNode) != 0) return -1;
  m_Initialised = true;
  return 0;
}

void CIec61850Diagnosis::AddClient(const SDiagClientRecord& client) {
  if (m_Connections) m_Connections->AddClient(client);
}

void CIec61850Diagnosis::RemoveClient(const SDiagClientRecord& client) {
  if (m_Connections) m_Connections->RemoveClient(client);
}

int CIec61850Diagnosis::AddReport(const SDiagReportRecord& record) {
  return m_Reports ? m_Reports->AddReport(record) : -1;
}

void CIec61850Diagnosis::UpdateReport(const SDiagReportRecord& record, int index, int kind) {
  if (m_Reports) m_Reports->UpdateReport(record, index, kind);
}

Goose::SGoPubCounters* CIec61850Diagnosis::AddPublisher(const Goose::SGoDiagRecord& record) {
  return Goose::CGooseAgent::GetInstance().AddPublisher(record);
}

Goose::SGoSubCounters* CIec61850Diagnosis::AddSubscriber(const Goose::SGoDiagRecord& record) {
  return Goose::CGooseAgent::GetInstance().AddSubscriber(record);
}

void CIec61850Diagnosis::RemovePublisher(const char* gocbRef) {
  Goose::CGooseAgent::GetInstance().RemovePublisher(gocbRef);
}

void CIec61850Diagnosis::RemoveSubscriber(const char* gocbRef) {
  Goose::CGooseAgent::GetInstance().RemoveSubscriber(gocbRef);
}

void CIec61850Diagnosis::IncRxMismatch() { Goose::GooseCountRxMismatch(); }
void CIec61850Diagnosis::AddRxLost(std::uint32_t n) { Goose::GooseCountRxLost(n); }
void CIec61850Diagnosis::IncClRxError() { Goose::GooseCountClRxError(); }
std::uint32_t CIec61850Diagnosis::GetRxMismatch() { return Goose::GooseRxMismatch(); }
std::uint32_t CIec61850Diagnosis::GetRxLost() { return Goose::GooseRxLost(); }

}  // namespace MMS
