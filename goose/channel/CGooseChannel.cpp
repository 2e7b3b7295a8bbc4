#include "CGooseChannel.h"

#include "CCommunicationData.h"
#include "Task.h"

namespace MMS::Goose {

bool CGooseChannel::Send(std::uint8_t* frame, std::size_t size, int pauseTicks) const {
  if (m_Channel == nullptr || frame == nullptr) return false;
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    if (attempt > 0 && pauseTicks > 0) Platform::taskDelay(pauseTicks);
    KOR_COM::HighPrioAPI::CCommunicationData message(m_ProtocolId, frame, static_cast<std::uint32_t>(size));
    if (m_Channel->Send(message)) return true;
  }
  return false;
}

}  // namespace MMS::Goose
