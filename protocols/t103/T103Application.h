// The IEC 60870-5-103 slave. This build does not carry its front end (103
// channels, target layer and database, object model, commands, settings,
// disturbance records, redundancy tunnel): T103_StartApp refuses to start
// (console line and error 6100) and T103_StopApp has nothing to release.
//
// What exists are the objects the module's static initialisers construct:
// one application object per 103 channel and the two parser object pools
// (consumer COM_T103, pool NoDelete_C). Their constructors call no
// operating-system service and allocate nothing, since they run when the
// host loads the module, before the system calls are bound.
#pragma once

#include <cstdint>

namespace ProtocolFramework::T103 {

inline constexpr int kChannels = 2;
inline constexpr int kStartRefusedError = 6100;

// One 103 channel's application ("tS3State?", "tS3Prot?", "S3_MSG_MQ_?" ...
// carry its number); never started in this build.
class CT103Application {
 public:
  constexpr explicit CT103Application(int channel) : m_Channel(channel) {}
  int GetChannel() const { return m_Channel; }
  bool IsStarted() const { return m_Started; }

 private:
  int m_Channel;
  bool m_Started = false;
};

// A pool of parser objects: the memory consumer and pool its objects come
// from. Empty: nothing in this build parses 103 data.
struct SParserObjectPool {
  const char* name;
  std::uint8_t consumerId;
  std::uint8_t poolId;
  std::uint32_t inUse;
};

// channel 1 or 2; null for any other.
const CT103Application* GetApplication(int channel);
// index 0 or 1; null for any other.
const SParserObjectPool* GetParserPool(int index);

}  // namespace ProtocolFramework::T103
