#include "CModBaseDiagI2C.h"

#include <cstdio>
#include <new>

#include "CallError.h"

namespace KOR_COM::ModBase {

namespace {
constexpr std::uint32_t Param(std::uint32_t first, std::uint32_t second) { return first | (second << 16); }
constexpr std::uint32_t kVarParam = Param(65535, 0);
constexpr std::int32_t kTextLength = 32;

const char* const kTextNames[CModBaseDiagI2C::kTextCount] = {"Identifier", "Vendor", "Encoding", "Vendor PN",
                                                             "Vendor Rev"};
const char* const kTextPresets[CModBaseDiagI2C::kTextCount] = {"SFP", "FINISAR CORP.", "4B5B", "FTLF1217P2BTL", "A"};
struct SFloatVar {
  const char* name;
  std::uint32_t second;
  float preset;
};
const SFloatVar kFloats[CModBaseDiagI2C::kFloatCount] = {
    {"Temperatur", Param(60, 23), 28.23475f}, {"Voltage", Param(60, 29), 3.1367f}, {"RX Power", Param(87, 3), 0.0f},
    {"TX Power", Param(87, 3), 28.3f},        {"TX Current", Param(87, 2), 26460.0f},
};
}  // namespace

bool CModBaseDiagI2C::Init(ServiceSystem::CWatchAgent* parent) {
  if (parent == nullptr) return false;
  char name[32];
  std::snprintf(name, sizeof name, "Fiber Optic%i", m_Number);
  if (m_Folder == nullptr) m_Folder = parent->GetFolderWithOwner(name, Param(87, 1), true);
  if (m_Folder == nullptr) return false;
  bool all = true;
  for (int i = 0; i < kTextCount; ++i) {
    if (!m_Texts[i])
      m_Texts[i].reset(new (std::nothrow)
                           ServiceSystem::CDiagVarString(m_Folder, kTextNames[i], kTextLength, kVarParam, kVarParam));
    all = all && m_Texts[i] != nullptr;
  }
  for (int i = 0; i < kFloatCount; ++i) {
    if (!m_Floats[i])
      m_Floats[i].reset(new (std::nothrow) CDiagVarFloatFormat(m_Folder, kFloats[i].name, kVarParam, kFloats[i].second));
    all = all && m_Floats[i] != nullptr;
  }
  if (all) {
    for (int i = 0; i < kTextCount; ++i) m_Texts[i]->SetValue(kTextPresets[i]);
    for (int i = 0; i < kFloatCount; ++i) m_Floats[i]->SetValue(kFloats[i].preset);
    m_Complete = true;
  }
  return true;
}

void CModBaseDiagI2C::Print() const {
  TracePrintf("\n %s%i", "Fiber Optic Transceiver #", m_Number);
  TracePrintf("--------------------------------------------");
  bool texts = true;
  for (const auto& t : m_Texts) texts = texts && t != nullptr;
  if (!texts) {
    TracePrintf("\n CModBaseDiagI2C::print():: Missing pointer for displaying vendor details");
  } else {
    for (int i = 0; i < kTextCount; ++i) {
      char value[kTextLength + 1] = {};
      m_Texts[i]->GetValue(value, sizeof value);
      TracePrintf("\n %-20s= %s", kTextNames[i], value);
    }
  }
  bool floats = true;
  for (const auto& f : m_Floats) floats = floats && f != nullptr;
  if (!floats) {
    TracePrintf("\n CModBaseDiagI2C::print():: Missing pointer for displaying technical details");
    return;
  }
  // Index order of m_Floats: Temperatur, Voltage, RX Power, TX Power, TX Current.
  TracePrintf("\n %-20s= %f C", "Temperature", static_cast<double>(m_Floats[0]->GetValue()));
  TracePrintf("\n %-20s= %f Volt", "Voltage", static_cast<double>(m_Floats[1]->GetValue()));
  TracePrintf("\n %-20s= %f uWatt", "TX Power", static_cast<double>(m_Floats[3]->GetValue()));
  TracePrintf("\n %-20s= %f uAmpere", "TX Current", static_cast<double>(m_Floats[4]->GetValue()));
  TracePrintf("\n %-20s= %f uWatt\n", "RX Power", static_cast<double>(m_Floats[2]->GetValue()));
}

}  // namespace KOR_COM::ModBase
