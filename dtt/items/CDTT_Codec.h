// CDTT_Codec: announces a freshly built data type tree database to the other
// process half (database-ready message, id 16392, command 1) and, receiving
// it, attaches this process to "/sdDttDataBase".
#pragma once

#include <cstdint>

#include "CApplicationItemDispatcher.h"

namespace FirmwareBase {

class CDTT_Codec : public CApplicationItemHandler {
 public:
  static constexpr std::uint32_t kMessageId = 16392;
  static constexpr int kMessageSize = 20;
  static constexpr std::uint32_t kCommandReady = 1;

  // Constructs and registers the codec on first use.
  static CDTT_Codec* GetInstance();
  int SendDataBaseReady(int timeoutMs = kDefaultRequestTimeoutMs);
  int Receive(std::uint8_t* message, int length);
  int Handle(std::uint8_t* message, int length) override { return Receive(message, length); }

 private:
  CDTT_Codec() = default;
};

}  // namespace FirmwareBase
