#include "CRegister4CmdTerm.h"

#include <atomic>

#include "CBSemaphore.h"
#include "CallError.h"
#include "Clink_SCSM.h"
#include "MemMgmt.h"
#include "RegistrationId.h"
#include "Task.h"

namespace IEC61850 {

namespace {

struct SCmdTermRegistry {
  General::CBSemaphore m_Lock{true};  // binary: registration, removal, lookup
  General::CBSemaphore m_CallEnded;   // given when a handler call of a removed entry has returned
  SList m_List;                       // owns its registrations
  std::uint32_t m_Counter = 0;
};

// Holds the registry's binary lock for a block.
class CRegistryGuard {
 public:
  explicit CRegistryGuard(SCmdTermRegistry& registry) : m_Lock(registry.m_Lock) { m_Lock.Take(-1); }
  ~CRegistryGuard() { m_Lock.Give(); }
  CRegistryGuard(const CRegistryGuard&) = delete;
  CRegistryGuard& operator=(const CRegistryGuard&) = delete;

 private:
  General::CBSemaphore& m_Lock;
};

long CurrentTask() { return static_cast<long>(Platform::taskIdSelf()); }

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
  CRegistryGuard lock(registry);
  if (SCmdTermProcessor* existing = AcsiCmdTermFindHandler(handler)) return existing->m_Id;
  const std::uint32_t id =
      AcsiNextRegistrationId(registry.m_Counter, [](std::uint32_t v) { return AcsiCmdTermFind(v) != nullptr; });
  if (id == 0) return 0;
  SCmdTermProcessor* entry = g_Allocator.load()(handler, id);
  if (entry == nullptr) return 0;
  registry.m_List.Append(entry);
  return id;
}

namespace {
// Takes the registration out of the list (held lock). An entry whose
// handler is being called stays alive until that call has returned: the
// dispatch deletes it then when the handler removed itself; a removal from
// another task waits for the call, so that the handler is never called
// after Unregister has returned.
void UnlinkLocked(SCmdTermRegistry& registry, SCmdTermProcessor* entry, bool waitForCall) {
  registry.m_List.Remove(entry);
  if (entry->m_Calls == 0) {
    delete entry;
    return;
  }
  entry->m_Unlinked = true;
  if (!waitForCall || entry->m_Caller == CurrentTask()) return;
  ++entry->m_Waiters;
  while (entry->m_Calls > 0) {
    registry.m_Lock.Give();
    // A bounded wait: a call end given to another waiter is seen at the next look.
    registry.m_CallEnded.Take(20);
    registry.m_Lock.Take(-1);
  }
  if (--entry->m_Waiters == 0) delete entry;
}
}  // namespace

void AcsiCmdTermUnregister(std::uint32_t id) {
  SCmdTermRegistry& registry = Registry();
  CRegistryGuard lock(registry);
  if (SCmdTermProcessor* entry = AcsiCmdTermFind(id)) UnlinkLocked(registry, entry, true);
}

void AcsiCmdTermClear() {
  SCmdTermRegistry& registry = Registry();
  CRegistryGuard lock(registry);
  while (SListNode* n = registry.m_List.First()) UnlinkLocked(registry, static_cast<SCmdTermProcessor*>(n), false);
}

void AcsiCmdTermDispatch(std::uint32_t id, CCtlModelResp* cmdTerm) {
  SCmdTermRegistry& registry = Registry();
  SCmdTermProcessor* entry = nullptr;
  {
    CRegistryGuard lock(registry);
    entry = AcsiCmdTermFind(id);
    if (entry == nullptr || entry->m_Handler == nullptr) return;
    if (entry->m_Calls++ == 0) entry->m_Caller = CurrentTask();
  }
  // No lock while the handler runs: other tasks register, remove and
  // dispatch meanwhile, and the handler may remove itself.
  entry->m_Handler->ProcessCmdTerm(cmdTerm);
  CRegistryGuard lock(registry);
  if (--entry->m_Calls == 0) entry->m_Caller = 0;
  if (!entry->m_Unlinked || entry->m_Calls != 0) return;
  if (entry->m_Waiters == 0) delete entry;  // removed by its own handler (or cleared)
  else registry.m_CallEnded.Give();
}

std::uint32_t AcsiCmdTermCount() {
  CRegistryGuard lock(Registry());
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
