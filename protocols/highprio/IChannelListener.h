// KOR_COM::HighPrioAPI::IChannelListener: receives the data frames of one
// channel. DataIndication runs in the channel manager task "tChMgr"; the
// message's buffer is the manager's and valid only during the call, so a
// listener copies what it keeps. A listener must not block for long: every
// channel waits behind it.
#pragma once

namespace KOR_COM::HighPrioAPI {

class CCommunicationChannel;
class CCommunicationData;

class IChannelListener {
 public:
  virtual ~IChannelListener() = default;
  virtual void DataIndication(CCommunicationChannel& channel, CCommunicationData& message) = 0;
};

}  // namespace KOR_COM::HighPrioAPI
