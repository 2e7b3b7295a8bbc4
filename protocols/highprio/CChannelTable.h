// KOR_COM::HighPrioAPI::CChannelTable: the open channels of one end and the
// dispatch of received frames to them, apart from any socket (the channel
// manager feeds it from its UDP socket, the fuzz target directly). Dispatch
// checks the channel header and hands a data frame to the listener of its
// (module id, channel id, protocol id); a bad header is counted and reported
// (CallError 5800: the first ten and then every thousandth, so that a flood
// of bad frames does not flood the error report); a good frame of no open
// channel is counted. Open and Dispatch may run in different tasks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CBSemaphore.h"
#include "CCommunicationChannel.h"

namespace KOR_COM::HighPrioAPI {

class CChannelTable {
 public:
  static constexpr int kMaxChannels = 32;

  explicit CChannelTable(IFrameSender& sender) : m_Sender(sender) {}
  CChannelTable(const CChannelTable&) = delete;
  CChannelTable& operator=(const CChannelTable&) = delete;

  // A channel allocated under the caller's consumer and pool; null when the
  // triple is open already, kMaxChannels are open or memory is short.
  CCommunicationChannel* Open(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId, int consumer,
                              int pool, IChannelListener* listener);

  // One received frame (header first); the bytes are copied, the listener
  // runs in the calling task. sender names the peer in the report.
  void Dispatch(const std::uint8_t* frame, std::size_t size, const char* sender);
  // Counts and reports a frame dropped before its header was looked at.
  void Refuse(std::size_t size, const char* sender, const char* why);

  struct SCounters {
    std::uint32_t received = 0;   // frames handed in, refused ones included
    std::uint32_t delivered = 0;  // data frames given to a listener
    std::uint32_t refused = 0;    // wrong sender or a bad channel header
    std::uint32_t noChannel = 0;  // good frames of no open channel
  };
  SCounters GetCounters() const;

 private:
  CCommunicationChannel* Find(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId);

  IFrameSender& m_Sender;
  General::CBSemaphore m_Lock{true};  // the table; the frame buffer belongs to the dispatching task
  CCommunicationChannel* m_Channels[kMaxChannels] = {};
  int m_ChannelCount = 0;
  std::atomic<std::uint32_t> m_Received{0};
  std::atomic<std::uint32_t> m_Delivered{0};
  std::atomic<std::uint32_t> m_Refused{0};
  std::atomic<std::uint32_t> m_NoChannel{0};
  std::uint8_t m_Frame[kMaxChannelFrameSize] = {};
};

}  // namespace KOR_COM::HighPrioAPI
