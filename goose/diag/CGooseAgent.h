// The GOOSE part of the IEC 61850 diagnosis: below the protocol node
// "IEC61850_8_1", the folder "GOOSE" with "Rx Statistics" (RxMismatch,
// RxLost, ClRxError), "Publishers" / "Publisher1".."Publisher16" and
// "Subscribers" / "Subscriber1".."Subscriber16". The variables refer to
// fixed slots, so a counter change needs no call into the service system.
// A publisher or subscription takes the first free slot and keeps the
// counters it is handed; with no slot left (or before Init) it gets none and
// counts nothing there.
#pragma once

#include <cstdint>

#include "CWatchAgent.h"

namespace MMS::Goose {

inline constexpr unsigned kGoDiagSlots = 16;

// Counters of a publisher slot, in the slot's order.
struct SGoPubCounters {
  std::uint32_t maxTime = 0;
  std::uint32_t minTime = 0;
  std::uint32_t appId = 0;
  std::uint32_t confRev = 0;
  std::uint32_t needsCom = 1;
  std::uint32_t txCounter = 0;
  std::uint32_t signalCounter = 0;
};
// Counters of a subscriber slot, in the slot's order.
struct SGoSubCounters {
  std::uint32_t appId = 0;
  std::uint32_t confRev = 0;
  std::uint32_t needsCom = 1;
  std::uint32_t rxCounter = 0;
  std::uint32_t signalCounter = 0;
};

// What a publisher or subscription announces (texts cut to their fields).
struct SGoDiagRecord {
  std::uint32_t maxTime = 0;
  std::uint32_t minTime = 0;
  std::uint32_t appId = 0;
  std::uint32_t confRev = 0;
  std::uint32_t needsCom = 1;
  std::uint32_t signalCounter = 0;
  const char* gocbRef = "";
  const char* datSet = "";
  const char* mac = "";
  const char* goId = "";
};

// "%02x:%02x:%02x:%02x:%02x:%02x", as the slots show a multicast address.
void FormatGooseMac(const std::uint8_t* mac, char (&text)[24]);

class CGooseAgent {
 public:
  static CGooseAgent& GetInstance();
  // Builds the folders below the protocol node: 0, or -1 when a folder could not be made.
  int Init(ServiceSystem::CWatchAgent* protocolNode);
  bool IsInitialised() const { return m_Initialised; }
  SGoPubCounters* AddPublisher(const SGoDiagRecord& record);
  SGoSubCounters* AddSubscriber(const SGoDiagRecord& record);
  // Frees the slot whose "Control block" text equals the reference; NeedsCom shows 1 again.
  void RemovePublisher(const char* gocbRef);
  void RemoveSubscriber(const char* gocbRef);

 private:
  struct STexts {
    char gocbRef[130] = {};
    char datSet[130] = {};
    char goId[66] = {};
    char mac[24] = {};
  };
  struct SPubSlot {
    STexts texts;
    SGoPubCounters counters;
    bool inUse = false;
  };
  struct SSubSlot {
    STexts texts;
    SGoSubCounters counters;
    bool inUse = false;
  };
  static void Fill(STexts& texts, const SGoDiagRecord& record);

  SPubSlot m_Pub[kGoDiagSlots];
  SSubSlot m_Sub[kGoDiagSlots];
  bool m_Initialised = false;
};

}  // namespace MMS::Goose
