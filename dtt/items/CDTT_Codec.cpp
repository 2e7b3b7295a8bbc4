#include "CDTT_Codec.h"

#include "CDTT_DataProcessor.h"
#include "CallError.h"
#include "DttRecords.h"
#include "MemMgmt.h"

namespace FirmwareBase {

CDTT_Codec* CDTT_Codec::GetInstance() {
  static CDTT_Codec* s_Instance = [] {
    auto* codec = new (MemConsumer::ISDC, MemPool::NoDelete_C) CDTT_Codec();
    CHandlerRegistry::GetInstance()->Register(codec, kMessageId);
    return codec;
  }();
  return s_Instance;
}

int CDTT_Codec::SendDataBaseReady(int timeoutMs) {
  std::uint8_t message[kMessageSize] = {};
  DttBytes::Put32(message + 4, kMessageId);
  DttBytes::Put32(message + 16, kCommandReady);
  if (CApplicationItemDispatcher::GetDispatcher(0)->Request(message, kMessageSize, timeoutMs) != 0) {
    CallError(1072, 6, 100, nullptr);
    return -1;
  }
  return 0;
}

int CDTT_Codec::Receive(std::uint8_t* message, int length) {
  if (message == nullptr) {
    CallError(1797, 6, 100, nullptr);
    return -1;
  }
  if (length != kMessageSize) {
    CallError(1798, 6, 100, nullptr);
    return -1;
  }
  if (DttBytes::U32(message + 16) != kCommandReady) {
    CallError(1799, 6, 100, nullptr);
    return -1;
  }
  if (CDTT_DataProcessor::GetInstance()->InitSharedData() != 0) {
    CallError(1800, 6, 100, nullptr);
    return -1;
  }
  return 0;
}

}  // namespace FirmwareBase
