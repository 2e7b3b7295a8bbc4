// Shared pieces of the service-layer tests over loopback: the main board's
// ACSI server and the ComLink client of LinkTest, with the service
// dispatcher sending its copies through that client.
#pragma once

#include "WaitFor.h"
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "CIEC61850ServiceDispatcher.h"
#include "ComlinkTestSupport.h"
#include "LinkTestSupport.h"

namespace ServiceTest {

using Bytes = std::vector<std::uint8_t>;

// Waits for a condition with a bound (polling, no fixed sleep).
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000) {
  return DaruTest::WaitFor(condition, timeoutMs);
}

// A plain answer body (body pair, service error, negative flag).
inline Bytes PlainAnswer(std::int32_t serviceError, bool negative) {
  IEC61850::CRespBuffer response;
  response.SetResult(serviceError, negative);
  return ComlinkTest::Serialise(response);
}

class CServiceFixture : public LinkTest::CLinkFixture {
 public:
  CServiceFixture() {
    KOR_COM::CIEC61850ServiceDispatcher::GetInstance().Startup();
    KOR_COM::CIEC61850Client::GetInstance().SetLink(&m_Client);
  }
  ~CServiceFixture() {
    m_Client.Stop();
    m_Server.Stop();
    KOR_COM::CIEC61850Client::GetInstance().SetLink(nullptr);
  }
  // Answers every request of the code with the given body.
  void Answer(std::uint16_t code, const Bytes& body) {
    m_Server.SetHandler(code, [body](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                     std::uint8_t&) {
      out = body;
      return true;
    });
  }
  // Nothing of a call is left in the dispatcher's lists.
  static bool ListsEmpty() {
    return KOR_COM::AcsiProxyCount() == 0 && KOR_COM::CLocRequestMngr::GetInstance().GetCount() == 0 &&
           KOR_COM::CRequestManager::GetInstance().GetCount() == 0;
  }
};

}  // namespace ServiceTest
