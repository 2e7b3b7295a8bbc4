#include "CGooseAgent.h"

#include <cstdio>
#include <cstring>

#include "GooseCounters.h"
#include "WatchVars.h"

namespace MMS::Goose {
namespace {

using namespace ServiceSystem;

void UIntVar(CWatchAgent* folder, const char* name, const std::uint32_t* value) {
  new CDiagVarUIntRef(folder, name, const_cast<std::uint32_t*>(value), 0, 0);
}
void TextVar(CWatchAgent* folder, const char* name, const char* text) { new CDiagVarStringRef(folder, name, text, 0, 0); }

void Copy(char* to, std::size_t size, const char* from) { std::snprintf(to, size, "%s", from != nullptr ? from : ""); }

}  // namespace

void FormatGooseMac(const std::uint8_t* mac, char (&text)[24]) {
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

CGooseAgent& CGooseAgent::GetInstance() {
  static CGooseAgent* agent = new CGooseAgent;  // the tree refers to it for the process
  return *agent;
}

void CGooseAgent::Fill(STexts& t, const SGoDiagRecord& r) {
  Copy(t.gocbRef, sizeof t.gocbRef, r.gocbRef);
  Copy(t.datSet, sizeof t.datSet, r.datSet);
  Copy(t.goId, sizeof t.goId, r.goId);
  Copy(t.mac, sizeof t.mac, r.mac);
}

int CGooseAgent::Init(CWatchAgent* protocolNode) {
  if (protocolNode == nullptr || m_Initialised) return m_Initialised ? 0 : -1;
  CWatchAgent* goose = protocolNode->GetFolder("GOOSE", true);
  CWatchAgent* rx = goose != nullptr ? goose->GetFolder("Rx Statistics", true) : nullptr;
  if (rx == nullptr) return -1;
  const std::uint32_t* words = GooseCounterWords();
  UIntVar(rx, "RxMismatch", &words[0]);
  UIntVar(rx, "RxLost", &words[1]);
  UIntVar(rx, "ClRxError", &words[2]);
  CWatchAgent* pubs = goose->GetFolder("Publishers", true);
  CWatchAgent* subs = goose->GetFolder("Subscribers", true);
  if (pubs == nullptr || subs == nullptr) return -1;
  char name[32];
  for (unsigned i = 0; i < kGoDiagSlots; ++i) {
    std::snprintf(name, sizeof name, "Publisher%u", i + 1);
    CWatchAgent* f = pubs->GetFolder(name, true);
    if (f == nullptr) return -1;
    SPubSlot& s = m_Pub[i];
    TextVar(f, "Control block", s.texts.gocbRef);
    TextVar(f, "Dataset", s.texts.datSet);
    TextVar(f, "GooseId", s.texts.goId);
    UIntVar(f, "AppId", &s.counters.appId);
    TextVar(f, "MC Address", s.texts.mac);
    UIntVar(f, "Conf Revision", &s.counters.confRev);
    UIntVar(f, "NeedsCom", &s.counters.needsCom);
    UIntVar(f, "MinTime", &s.counters.minTime);
    UIntVar(f, "MaxTime", &s.counters.maxTime);
    UIntVar(f, "TxCounter", &s.counters.txCounter);
    UIntVar(f, "SignalCounter", &s.counters.signalCounter);
  }
  for (unsigned i = 0; i < kGoDiagSlots; ++i) {
    std::snprintf(name, sizeof name, "Subscriber%u", i + 1);
    CWatchAgent* f = subs->GetFolder(name, true);
    if (f == nullptr) return -1;
    SSubSlot& s = m_Sub[i];
    TextVar(f, "Control block", s.texts.gocbRef);
    TextVar(f, "Dataset", s.texts.datSet);
    TextVar(f, "GooseId", s.texts.goId);
    UIntVar(f, "AppId", &s.counters.appId);
    TextVar(f, "MC Address", s.texts.mac);
    UIntVar(f, "Conf. Revision", &s.counters.confRev);
    UIntVar(f, "NeedsCom", &s.counters.needsCom);
    UIntVar(f, "RxCounter", &s.counters.rxCounter);
    UIntVar(f, "SignalCounter", &s.counters.signalCounter);
  }
  m_Initialised = true;
  return 0;
}

SGoPubCounters* CGooseAgent::AddPublisher(const SGoDiagRecord& r) {
  if (!m_Initialised) return nullptr;
  for (SPubSlot& s : m_Pub) {
    if (s.inUse) continue;
    Fill(s.texts, r);
    s.counters = SGoPubCounters{r.maxTime, r.minTime, r.appId, r.confRev, r.needsCom, 0, r.signalCounter};
    s.inUse = true;
    return &s.counters;
  }
  return nullptr;
}

SGoSubCounters* CGooseAgent::AddSubscriber(const SGoDiagRecord& r) {
  if (!m_Initialised) return nullptr;
  for (SSubSlot& s : m_Sub) {
    if (s.inUse) continue;
    Fill(s.texts, r);
    s.counters = SGoSubCounters{r.appId, r.confRev, r.needsCom, 0, r.signalCounter};
    s.inUse = true;
    return &s.counters;
  }
  return nullptr;
}

void CGooseAgent::RemovePublisher(const char* gocbRef) {
  for (SPubSlot& s : m_Pub) {
    if (!s.inUse || std::strncmp(s.texts.gocbRef, gocbRef, sizeof s.texts.gocbRef) != 0) continue;
    s = SPubSlot{};
    return;
  }
}

void CGooseAgent::RemoveSubscriber(const char* gocbRef) {
  for (SSubSlot& s : m_Sub) {
    if (!s.inUse || std::strncmp(s.texts.gocbRef, gocbRef, sizeof s.texts.gocbRef) != 0) continue;
    s = SSubSlot{};
    return;
  }
}

}  // namespace MMS::Goose
