#include "CReportsAgent.h"


#include "MemIds.h"

namespace MMS {

CReportsAgent::CReportsAgent(std::uint32_t slots, std::uint8_t pool)
    : m_Wanted(slots), m_Slots(slots, 5, MemConsumer::COM_IEC8, pool) {}

int CReportsAgent::Init(ServiceSystem::CWatchAgent* parent) {
  if (m_Initialised) return 0;
  m_Folder = MakeFolder(parent, "Reports");
  if (m_Folder == nullptr) return -1;
  // The variables refer into the slots: the array must never move, so all
  // slots come from the storage taken at construction.
  if (m_Slots.GetCapacity() < m_Wanted) return -1;
  for (std::uint32_t i = m_Slots.GetCount(); i < m_Wanted; ++i) {
    ServiceSystem::CWatchAgent* folder = MakeSlotFolder(m_Folder, "Report", i + 1);
    if (folder == nullptr) return -1;
    CRptDetailsAgent* s = m_Slots.Add();
    if (s == nullptr) return -1;
    s->m_Folder = folder;
    const bool made = TextVar(folder, "CbRef", s->m_CbRef) && TextVar(folder, "RptID", s->m_RptID) &&
                      UIntVar(folder, "RptEna", &s->m_RptEna) && TextVar(folder, "DatSet", s->m_DatSet) &&
                      UIntVar(folder, "DatSetMembers", &s->m_DatSetMembers) &&
                      UIntVar(folder, "ConfRev", &s->m_ConfRev) && TextVar(folder, "OptFlds", s->m_OptFlds) &&
                      UIntVar(folder, "BufTm", &s->m_BufTm) && TextVar(folder, "TrgOps", s->m_TrgOps) &&
                      UIntVar(folder, "IntgPd", &s->m_IntgPd);
    if (!made) return -1;
  }
  m_Initialised = true;
  return 0;
}

int CReportsAgent::AddReport(const SDiagReportRecord& r) {
  if (!m_Initialised) return -1;
  for (std::uint32_t i = 0; i < m_Slots.GetCount(); ++i) {
    CRptDetailsAgent* s = m_Slots.Get(i);
    if (s->m_InUse) continue;
    CopyText(s->m_CbRef, sizeof s->m_CbRef, r.cbRef);
    for (int kind = eDiagRptId; kind <= eDiagIntgPd; ++kind) UpdateReport(r, static_cast<int>(i), kind);
    s->m_InUse = true;
    return static_cast<int>(i);
  }
  return -1;
}

void CReportsAgent::UpdateReport(const SDiagReportRecord& r, int index, int kind) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_Slots.GetCount()) return;
  CRptDetailsAgent* s = m_Slots.GetData() + index;
  switch (kind) {
    case eDiagRptId:
      CopyText(s->m_RptID, sizeof s->m_RptID, r.rptId);
      break;
    case eDiagRptEna:
      s->m_RptEna = r.rptEna;
      break;
    case eDiagDatSet:
      CopyText(s->m_DatSet, sizeof s->m_DatSet, r.datSet);
      s->m_DatSetMembers = r.datSetMembers;
      s->m_ConfRev = r.confRev;
      break;
    case eDiagOptFlds:
      CopyText(s->m_OptFlds, sizeof s->m_OptFlds, r.optFlds);
      break;
    case eDiagBufTm:
      s->m_BufTm = r.bufTm;
      break;
    case eDiagTrgOps:
      CopyText(s->m_TrgOps, sizeof s->m_TrgOps, r.trgOps);
      break;
    case eDiagIntgPd:
      s->m_IntgPd = r.intgPd;
      break;
    default:
      break;
  }
}

const CRptDetailsAgent* CReportsAgent::GetSlot(std::uint32_t index) const {
  return index < m_Slots.GetCount() ? m_Slots.GetData() + index : nullptr;
}

}  // namespace MMS
