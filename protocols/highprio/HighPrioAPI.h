// The high-priority channel interface as its users call it:
//
//   CCommunicationChannel* ch = KOR_COM::HighPrioAPI::CreateChannel(0, 1, 2, MemConsumer::ZB420_GOOSE, 2, &listener, 0, 0);
//   std::uint8_t frame[20 + n];            // 20 free bytes, then the payload
//   CCommunicationData message(2, frame, 20 + n);
//   bool sent = ch->Send(message);
#pragma once

#include <cstdint>

#include "CChannelManager.h"
#include "CCommunicationChannel.h"
#include "CCommunicationData.h"
#include "IChannelListener.h"

namespace KOR_COM::HighPrioAPI {

// A channel whose received data frames with this module id, channel id and
// protocol id go to the listener; null when the channel manager is not
// running or the channel cannot be opened. The last two arguments are
// reserved (0).
CCommunicationChannel* CreateChannel(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId,
                                     int consumer, int pool, IChannelListener* listener, int reserved1, int reserved2);

}  // namespace KOR_COM::HighPrioAPI
