#include "CDTT_Quality.h"

namespace FirmwareBase {

void CDTT_Quality::SetValidity(int validity) {
  if (validity < 0 || validity > 3) return;
  m_Value = static_cast<std::uint16_t>((m_Value & 0x3FFFu) | (static_cast<unsigned>(validity) << 14));
}

std::uint32_t CDTT_Quality::GetValidityTextId() const {
  static constexpr std::uint32_t kTexts[4] = {kTextGood, kTextInvalid, kTextReserved, kTextQuestionable};
  return kTexts[GetValidity()];
}

void CDTT_Quality::SetSource(int source) {
  if (source == 0 || source == 1) Put(5, source == 1);
}

}  // namespace FirmwareBase
