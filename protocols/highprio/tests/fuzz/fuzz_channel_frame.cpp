// Received high-priority channel frames as the channel table takes them
// from the manager's socket: any bytes are checked and dropped or handed to
// the listener of their channel, which sees the payload behind the header.
#include <cstdint>
#include <cstring>

#include "CChannelTable.h"
#include "InProcessHost.h"
#include "MemIds.h"

namespace {
using namespace KOR_COM::HighPrioAPI;

class CNoSender : public IFrameSender {
 public:
  bool SendFrame(const std::uint8_t*, std::size_t) override { return true; }
};

// Reads every byte of what it is given, so the sanitizers see any overrun.
class CReadingListener : public IChannelListener {
 public:
  void DataIndication(CCommunicationChannel&, CCommunicationData& message) override {
    const std::uint8_t* data = message.GetData();
    for (std::uint32_t i = 0; i < message.GetLength(); ++i) sum += data[i];
  }
  unsigned sum = 0;
};

CChannelTable& Table() {
  static CChannelTable* table = [] {
    Host::BindInProcess();
    static CNoSender sender;
    static CReadingListener listener;
    auto* t = new CChannelTable(sender);
    t->Open(0, 1, 2, MemConsumer::ZB420_GOOSE, MemPool::Common_C, &listener);
    t->Open(0, 1, 4, MemConsumer::ZB420_GOOSE, MemPool::Common_C, &listener);
    return t;
  }();
  return *table;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Table().Dispatch(data, size, "fuzz");
  return 0;
}
