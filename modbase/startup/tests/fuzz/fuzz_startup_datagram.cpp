// A start-up protocol datagram as the module's client and the main board's
// server receive it: decoded by the factory, handed to both receivers, and a
// decoded message written again must give the bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CStartupClient.h"
#include "CStartupMsg.h"
#include "CStartupServer.h"
#include "InProcessHost.h"

namespace {
using namespace KOR_COM::ModBase;
constexpr std::uint32_t kModule = 0x7F100001;

MainBoard::CStartupServer& Server() {
  static MainBoard::CStartupServer* server = [] {
    Host::BindInProcess();
    auto* s = new MainBoard::CStartupServer;
    s->SetModuleAddress(kModule);
    return s;
  }();
  return *server;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MainBoard::CStartupServer& server = Server();
  std::unique_ptr<CStartupMsg> message(CStartupMsgFactory::Create(data, size));
  if (message != nullptr) {
    CStartupClient::GetInstance()->HandleServerMessage(*message);
    if (message->GetType() != 0) {
      ComMessages::CMsgWriter writer;
      message->Write(writer);
      if (writer.Size() != message->GetSize() || writer.Size() > size ||
          std::memcmp(writer.Bytes().data(), data, writer.Size()) != 0) {
        std::abort();
      }
    }
  }
  server.HandleDatagram(data, size, kModule, 5656);
  server.HandleDatagram(data, size, kModule + 1, 5656);
  return 0;
}
