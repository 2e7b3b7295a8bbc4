// KOR_COM::ModBase::CModBaseSCSM: the module base's own ACSI client. It
// works in the session "ComBase", enables the module's report control blocks
// with its own report client id, and stores the setting changes of the IP
// configuration that arrive as internal reports in the ComObj settings, so
// that later reads of those settings see the main board's new values.
//
// RptProcess runs on the task that delivers internal reports ("tCliRead")
// and changes the ComObj settings without a lock; it waits for nothing.
#pragma once

#include <cstdint>

#include "CComObjParser.h"
#include "CRegister4Rpts.h"
#include "IDTT_Container.h"

namespace KOR_COM::ModBase {

// The new value of a changed setting as the report value readers take it:
// the sub-element "setVal" of the reported value container.
class CSetValOfContainer : public IReportValueSource {
 public:
  explicit CSetValOfContainer(const FirmwareBase::IDTT_Container* container) : m_Container(container) {}
  bool ReadSetValUint32(std::uint32_t& value) const override;
  bool ReadSetValInt32(std::int32_t& value) const override;

 private:
  const FirmwareBase::IDTT_Container* m_Container;
};

class CModBaseSCSM : public IEC61850::IReportProcessing {
 public:
  // Report control blocks are enabled with this time-out (ms).
  static constexpr int kRegisterTimeoutMs = 5000;

  // The one object, working on the module base's ComObj settings.
  static CModBaseSCSM& GetInstance();

  explicit CModBaseSCSM(CComObjParser& settings) : m_Settings(settings) {}
  ~CModBaseSCSM() override;

  // Opens the session "ComBase" and registers as report consumer; 0, or -1
  // when no session could be opened. Repeated calls after success answer 0.
  int Init();
  // Enables the report control block of the reference text (RptEna, data
  // change and data update, OptFlds with the data reference, our report
  // client id); 0 when the main board accepted it, else -1.
  int RegisterReport(const char* reference);
  // Reads the setting's data object in session 0 (functional constraint
  // "SP"), sets its "setVal" to value and writes it back; 0 when the main
  // board accepted the write, -1 otherwise.
  int WriteSettingValue(const char* reference, std::uint32_t value);
  // The second half of WriteSettingValue: sets "setVal" of the setting's
  // value as read (taken over) and writes it back in session 0; 0 or -1.
  int WriteSetting(const char* reference, FirmwareBase::IDTT_Container* setting, std::uint32_t value);

  std::int32_t GetSessionId() const { return m_SessionId; }
  std::uint32_t GetReportClientId() const { return m_ReportClientId; }
  bool IsInitialized() const { return m_Initialized; }

  int RptProcess(const IEC61850::tCompressedPath& rcbReference,
                 General::TAutoPtr<IEC61850::EntryContainer>& report) override;

 private:
  void ProcessEntryData(const IEC61850::CEntryData& data);

  CComObjParser& m_Settings;
  IEC61850::CRegister4Rpts& m_Registry = IEC61850::CRegister4Rpts::GetInstance();
  std::uint32_t m_ReportClientId = 0;
  std::int32_t m_SessionId = 0;
  bool m_Initialized = false;
};

}  // namespace KOR_COM::ModBase
