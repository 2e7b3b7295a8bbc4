// KOR_COM::HighPrioAPI::CChannelManager: the module's end of the
// high-priority channels to the main board. In this build the frames travel
// as UDP datagrams, one frame (channel header + payload) per datagram, on
// port kHighPrioPort of the module's and of the main board's address. The
// manager task "tChMgr" receives them, takes only datagrams from the main
// board's address and hands them to its channel table (CChannelTable.h).
//
// The module start calls Start once; CreateChannel (HighPrioAPI.h) answers
// null until the manager runs. Everything here lives for the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CChannelTable.h"
#include "CTask.h"
#include "Socket.h"

namespace KOR_COM::HighPrioAPI {

inline constexpr std::uint16_t kHighPrioPort = 5658;

// The channel port of an address (host byte order), as both ends bind and send to it.
Platform::sockaddr_in ChannelSocketAddress(std::uint32_t address);

class CChannelManager : public General::CTask, public IFrameSender {
 public:
  static CChannelManager* GetInstance();

  // Binds the UDP port on the module's address and starts "tChMgr"; 0 (also
  // when already running) or -1 (reported: 5801).
  int StartManager();
  bool IsRunning() const { return m_Running.load(); }

  // A channel of the table; null while the manager does not run (see CChannelTable::Open).
  CCommunicationChannel* OpenChannel(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId,
                                     int consumer, int pool, IChannelListener* listener);

  // One whole frame to the main board; true when all of it went out.
  bool SendFrame(const std::uint8_t* frame, std::size_t size) override;

  CChannelTable::SCounters GetCounters() const { return m_Table.GetCounters(); }

  void Run() override;

 private:
  CChannelManager();

  CChannelTable m_Table;
  int m_Socket = -1;
  std::uint32_t m_MainBoard = 0;  // host byte order
  std::atomic<bool> m_Running{false};
  std::uint8_t m_Datagram[kMaxChannelFrameSize + 1] = {};  // one byte more shows an overlong datagram
};

}  // namespace KOR_COM::HighPrioAPI
