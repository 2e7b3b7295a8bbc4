// The IEC 61850 diagnosis of the MMS server: below the protocol node
// "IEC61850_8_1" the folders "Connections" (connected clients), "GOOSE"
// (receive statistics, publishers, subscribers) and "Reports" (report
// control blocks). The values live in fixed slots that the transport port,
// the report engine and the GOOSE code fill; the service system shows them
// through reference variables, so a change needs no call into the tree.
//
// Order of use: SetMaxNumberOfReports when the object directory file is
// opened, Init once at the MMS server start, then the adds. Before a
// successful Init every add does nothing (reports get -1, publishers and
// subscriptions no counters). A full set of slots hides further entries
// without error. Slots are written by their one owner without a lock.
#pragma once

#include <cstdint>

#include "CConnectionsAgent.h"
#include "CGooseAgent.h"
#include "CReportsAgent.h"

namespace MMS {

class CIec61850Diagnosis {
 public:
  static CIec61850Diagnosis& GetInstance();
  // The number of report slots of the next Init (the directory's MaxNumberOfReports).
  static void SetMaxNumberOfReports(std::uint32_t count);
  static std::uint32_t GetMaxNumberOfReports();

  // Builds the tree below the protocol node: connections, GOOSE, reports,
  // in this order; 0, or -1 for a null node or the first agent that failed.
  // Once built, a further call answers 0 and builds nothing.
  int Init(ServiceSystem::CWatchAgent* protocolNode);

  void AddClient(const SDiagClientRecord& client);
  void RemoveClient(const SDiagClientRecord& client);
  // The slot index (the block's diagnosis id), -1 when none.
  int AddReport(const SDiagReportRecord& record);
  // kind: EDiagReportUpdate; index -1 or beyond the slots changes nothing.
  void UpdateReport(const SDiagReportRecord& record, int index, int kind);
  Goose::SGoPubCounters* AddPublisher(const Goose::SGoDiagRecord& record);
  Goose::SGoSubCounters* AddSubscriber(const Goose::SGoDiagRecord& record);
  void RemovePublisher(const char* gocbRef);
  void RemoveSubscriber(const char* gocbRef);

  // The process-wide GOOSE receive counters.
  static void IncRxMismatch();
  static void AddRxLost(std::uint32_t n);
  static void IncClRxError();
  static std::uint32_t GetRxMismatch();
  static std::uint32_t GetRxLost();

  // Null before Init made them.
  const CConnectionsAgent* Connections() const { return m_Connections; }
  const CReportsAgent* Reports() const { return m_Reports; }

 private:
  CIec61850Diagnosis() = default;

  // From the diagnosis' pool, which never frees: the tree refers to the
  // slots for the life of the process.
  CConnectionsAgent* m_Connections = nullptr;
  CReportsAgent* m_Reports = nullptr;
  bool m_Initialised = false;
};

}  // namespace MMS
