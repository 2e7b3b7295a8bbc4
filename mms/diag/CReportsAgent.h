// The "Reports" folder of the IEC 61850 diagnosis: slots "Report1".."ReportN"
// (N = MaxNumberOfReports of the object directory) with the attributes of
// the report control blocks. The report engine registers each block once
// (its slot index is the block's diagnosis id) and updates an attribute
// after each successful client write. Called on "tIEC8".
#pragma once

#include <cstdint>

#include "CIec61850DiagBase.h"
#include "MemIds.h"
#include "TArray.h"

namespace MMS {

// A report control block as the report engine hands it in.
struct SDiagReportRecord {
  const char* cbRef = "";
  const char* rptId = "";
  std::uint32_t rptEna = 0;
  const char* datSet = "";
  std::uint32_t datSetMembers = 0;
  std::uint32_t confRev = 0;
  const char* optFlds = "";  // 10 characters "0"/"1"
  std::uint32_t bufTm = 0;
  const char* trgOps = "";   // 6 characters "0"/"1"
  std::uint32_t intgPd = 0;
};

// What UpdateReport changes.
enum EDiagReportUpdate : int {
  eDiagRptId = 1,
  eDiagRptEna = 2,
  eDiagDatSet = 3,  // with DatSetMembers and ConfRev
  eDiagOptFlds = 4,
  eDiagBufTm = 5,
  eDiagTrgOps = 6,
  eDiagIntgPd = 7,
};

// One report slot: its folder and the fields its ten variables show.
class CRptDetailsAgent {
 public:
  ServiceSystem::CWatchAgent* m_Folder;
  char m_CbRef[130];
  char m_RptID[66];
  std::uint32_t m_RptEna;
  char m_DatSet[130];
  std::uint32_t m_DatSetMembers;
  std::uint32_t m_ConfRev;
  char m_OptFlds[11];
  std::uint32_t m_BufTm;
  char m_TrgOps[7];
  std::uint32_t m_IntgPd;
  bool m_InUse;
};

class CReportsAgent : public CIec61850DiagBase {
 public:
  // Slot storage from pool (the diagnosis' own pool never frees; tests free theirs).
  explicit CReportsAgent(std::uint32_t slots, std::uint8_t pool = MemPool::IEC8_C);
  int Init(ServiceSystem::CWatchAgent* parent) override;
  // The slot index taken, -1 when none is free or before Init.
  int AddReport(const SDiagReportRecord& record);
  // Changes one attribute of slot index; nothing for -1 or an index beyond the slots.
  void UpdateReport(const SDiagReportRecord& record, int index, int kind);
  std::uint32_t GetSlotCount() const { return m_Slots.GetCount(); }
  const CRptDetailsAgent* GetSlot(std::uint32_t index) const;

 private:
  std::uint32_t m_Wanted;
  General::TArray<CRptDetailsAgent> m_Slots;
};

}  // namespace MMS
