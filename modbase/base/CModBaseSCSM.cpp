#include "CModBaseSCSM.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "AcsiCalls.h"
#include "CDTT_Access.h"
#include "CModBase.h"
#include "CNumIdPath.h"
#include "CallError.h"
#include "ModBaseAcsi.h"
#include "ModBaseIds.h"

namespace KOR_COM::ModBase {

using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {
// The cursor on "setVal" of the container; false when there is none.
bool AtSetVal(const FirmwareBase::IDTT_Container* container, FirmwareBase::CDTT_Access& access) {
  if (container == nullptr || access.Init(*container) != 0) return false;
  return access.GotoPath(FirmwareBase::DTTPath(static_cast<std::uint32_t>(IdOf("setVal")))) > 0;
}

// The IP settings the main board may change while the module runs.
bool IsIpSetting(const std::string& name) {
  for (const char* setting : {"IPAddress", "SubNetMask", "GateWay", "ConfigMode", "DCPEnable"})
    if (name == setting) return true;
  return false;
}
}  // namespace

bool CSetValOfContainer::ReadSetValUint32(std::uint32_t& value) const {
  FirmwareBase::CDTT_Access access;
  return AtSetVal(m_Container, access) && access.GetUInt32(value) == 0;
}

bool CSetValOfContainer::ReadSetValInt32(std::int32_t& value) const {
  FirmwareBase::CDTT_Access access;
  return AtSetVal(m_Container, access) && access.GetInt32(value) == 0;
}

CModBaseSCSM& CModBaseSCSM::GetInstance() {
  // Lives for the process: the report registry keeps a pointer to it.
  static CModBaseSCSM* instance = new CModBaseSCSM(CModBase::GetInstance()->GetComObjParser());
  return *instance;
}

CModBaseSCSM::~CModBaseSCSM() {
  if (m_ReportClientId != 0) m_Registry.Unregister(m_ReportClientId);
}

int CModBaseSCSM::Init() {
  if (m_Initialized) return 0;
  // The session "ComBase" is the module base's; the health, RDY and swRev
  // writes use the same one.
  if (CModBaseSCSM_Init() != 0) return -1;
  m_SessionId = ComBaseSession();
  m_ReportClientId = m_Registry.Register(this);
  m_Initialized = true;
  return 0;
}

int CModBaseSCSM::RegisterReport(const char* reference) {
  if (!m_Initialized || reference == nullptr) return -1;
  IEC61850::CSetRCBValuesReq request;
  request.SetObjectReference(CNumIdPath(reference).GetCompressedPath());
  request.SetRptEna(true);
  IEC61850::tTrgOps trgOps;
  trgOps.SetDchg(1).SetDupd(1);
  request.SetTrgOps(trgOps);
  IEC61850::SFlagWord16 optFlds;
  optFlds.SetBit(IEC61850::SFlagWord16::kDataReference, 1);
  request.SetOptFlds(optFlds);
  request.SetRptClientId(m_ReportClientId);
  auto answer = AcsiSetUrcbValues(m_SessionId, request, kRegisterTimeoutMs);
  return answer && answer->GetServiceError() == 0 && !answer->IsNegative() ? 0 : -1;
}

int CModBaseSCSM::WriteSettingValue(const char* reference, std::uint32_t value) {
  if (reference == nullptr) return -1;
  auto read = AcsiGetDataValues(0, CNumIdPath(reference).GetCompressedPath(), IdOf("SP"), -1);
  // Without an answer there is no value to change: nothing was written.
  if (!read || (read->GetServiceError() != 0 && read->IsNegative())) return -1;
  return WriteSetting(reference, read->GetValues().Take(0), value);
}

int CModBaseSCSM::WriteSetting(const char* reference, FirmwareBase::IDTT_Container* setting, std::uint32_t value) {
  std::unique_ptr<FirmwareBase::IDTT_Container> owned(setting);
  if (reference == nullptr) return -1;
  FirmwareBase::CDTT_Access access;
  bool set = AtSetVal(setting, access);
  // Unsigned settings take the value as it is; signed ones when it fits.
  if (set && access.SetUInt32(value) != 0)
    set = value <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) &&
          access.SetInt32(static_cast<std::int32_t>(value)) == 0;
  IEC61850::CValueList values(1);
  if (!set || !values.Add(owned.get())) {
    CallError(0, 0, 100, "CModBaseSCSM: Unable to set setVal of setting %s", reference);
    return -1;
  }
  owned.release();
  auto written = AcsiSetDataValues(0, CNumIdPath(reference).GetCompressedPath(), IdOf("SP"), values, -1, 1);
  return written && written->GetServiceError() == 0 && !written->IsNegative() ? 0 : -1;
}

void CModBaseSCSM::ProcessEntryData(const IEC61850::CEntryData& data) {
  const CNumIdPath path(data.GetDataReference());
  CComObject::SEntry* entry = m_Settings.FindEntryByPath(path);
  if (entry == nullptr) {
    CallError(1634, 0, 100, "CModBaseSCSM: Unable to find received NumIdPath");
    return;
  }
  const std::string name = TextOf(entry->Key);
  if (!IsIpSetting(name)) {
    CallError(1635, 0, 100, "CModBaseSCSM: Unhandled Entry key received: %s", name.c_str());
    return;
  }
  const CSetValOfContainer source(data.GetValue());
  std::int32_t value = 0;
  if (CComObjParser::getReportValueInt32(&source, value) != 0) {
    CallError(1636, 0, 100, "CModBaseSCSM: Unable to read Setting DO value for setting: %s", name.c_str());
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  if (m_Settings.SetEntryValueByPath(path, IdOf(text)) != 0)
    CallError(1637, 0, 100, "CModBaseSCSM: Unable to set new Setting DO value in ComObjParser for setting: %s",
              name.c_str());
}

int CModBaseSCSM::RptProcess(const IEC61850::tCompressedPath&, General::TAutoPtr<IEC61850::EntryContainer>& report) {
  if (report.Get() == nullptr) return 0;
  IEC61850::CEntry& entry = report->GetReportEntry();
  for (std::uint32_t i = 0; i < entry.GetEntryDataCount(); ++i)
    if (const IEC61850::CEntryData* data = entry.GetEntryData(i)) ProcessEntryData(*data);
  report.Reset(nullptr);
  return 0;
}

}  // namespace KOR_COM::ModBase
