#include "CRegister4CmdTerm.h"

#include <atomic>

#include "CMutex.h"
#include "CScopedLock.h"
#include "CallError.h"
#include "Clink_SCSM.h"
#include "MemMgmt.h"
#include "RegistrationId.h"

namespace IEC61850 {

namespace {

struct SCmdTermRegistry {
  General::CMutex m_Lock;
  SList m_List;  // owns its registrations
  std::uint32_t m_Counter = 0;
};

SCmdTermRegistry& Registry() {
  static SCmdTermRegistry& registry = *new SCmdTermRegistry();  // lives for the process
  return registry;
}

class CCmdTermSink : public KOR_COM::SCSM::ICmdTermSink {
 public:
  void OnCommandTermination(std::uint16_t, const std::uint8_t* telegram, std::uint32_t length) override {
    CCmdTermReceiver::GetInstance().Receive(telegram, length);
  }
};

CCmdTermSink& LinkSink() {
  static CCmdTermSink& sink = *new CCmdTermSink();  // lives for the process
  return sink;
}

SCmdTermProcessor* Allocate(ICmdTermHandler* handler, std::uint32_t id) {
  return new (MemConsumer::COM_COMLINKSCSM, MemPool::FixedBlock_C) SCmdTermProcessor(handler, id);
}

std::atomic<TCmdTermAllocator> g_Allocator{&Allocate};

}  // namespace

void AcsiCmdTermSetAllocator(TCmdTermAllocator allocator) {
  g_Allocator.store(allocator != nullptr ? allocator : &Allocate);
}

SCmdTermProcessor* AcsiCmdTermFind(std::uint32_t id) {
  if (id == 0) return nullptr;
  return static_cast<SCmdTermProcessor*>(
      Registry().m_List.FindIf([&](SListNode* n) { return static_cast<SCmdTermProcessor*>(n)->m_Id == id; }));
}

SCmdTermProcessor* AcsiCmdTermFindHandler(const ICmdTermHandler* handler) {
  return static_cast<SCmdTermProcessor*>(Registry().m_List.FindIf(
      [&](SListNode* n) { return static_cast<SCmdTermProcessor*>(n)->m_Handler == handler; }));
}

std::uint32_t AcsiCmdTermRegister(ICmdTermHandler* handler) {
  SCmdTermRegistry& registry = Registry();
  General::CScopedLock lock(registry.m_Lock);
  if (SCmdTermProcessor* existing = AcsiCmdTermFindHandler(handler)) return existing->m_Id;
  const std::uint32_t id =
      AcsiNextRegistrationId(registry.m_Counter, [](std::uint32_t v) { return AcsiCmdTermFind(v) != nullptr; });
  if (id == 0) return 0;
  SCmdTermProcessor* entry = g_Allocator.load()(handler, id);
  if (entry == nullptr) return 0;
  registry.m_List.Append(entry);
  return id;
}

void AcsiCmdTermUnregister(std::uint32_t id) {
  SCmdTermRegistry& registry = Registry();
  General::CScopedLock lock(registry.m_Lock);
  if (SCmdTermProcessor* entry = AcsiCmdTermFind(id)) {
    registry.m_List.Remove(entry);
    delete entry;
  }
}

void AcsiCmdTermClear() {
  SCmdTermRegistry& registry = Registry();
  General::CScopedLock lock(registry.m_Lock);
  while (SListNode* n = registry.m_List.First()) {
    registry.m_List.Remove(n);
    delete n;
  }
}

void AcsiCmdTermDispatch(std::uint32_t id, CCtlModelResp* cmdTerm) {
  General::CScopedLock lock(Registry().m_Lock);
  SCmdTermProcessor* entry = AcsiCmdTermFind(id);
  if (entry == nullptr || entry->m_Handler == nullptr) return;
  entry->m_Handler->ProcessCmdTerm(cmdTerm);
}

std::uint32_t AcsiCmdTermCount() {
  General::CScopedLock lock(Registry().m_Lock);
  return Registry().m_List.GetCount();
}

CRegister4CmdTerm& CRegister4CmdTerm::GetInstance() {
  static CRegister4CmdTerm& registry = *new CRegister4CmdTerm();  // lives for the process
  return registry;
}

CCmdTermReceiver& CCmdTermReceiver::GetInstance() {
  static CCmdTermReceiver& receiver = *new CCmdTermReceiver();  // lives for the process
  return receiver;
}

void CCmdTermReceiver::Attach(KOR_COM::SCSM::Clink_SCSM& link) { link.SetCmdTermSink(&LinkSink()); }

void CCmdTermReceiver::Detach(KOR_COM::SCSM::Clink_SCSM& link) { link.SetCmdTermSink(nullptr); }

void CCmdTermReceiver::Receive(const std::uint8_t* telegram, std::uint32_t length) {
  CCtlModelResp cmdTerm;
  int position = static_cast<int>(KOR_COM::SCSM::kLinkHeaderSize);
  if (length < KOR_COM::SCSM::kLinkHeaderSize || cmdTerm.Read(telegram, static_cast<int>(length), &position) != 0) {
    CallError(5174, 0, 100, "CommandTermination dropped: body of %u bytes could not be read",
              static_cast<unsigned>(length));
    return;
  }
  AcsiCmdTermDispatch(cmdTerm.GetCmdTermRegId(), &cmdTerm);
}

}  // namespace IEC61850
