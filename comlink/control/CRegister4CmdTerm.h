// The command-termination registry: a front end registers its handler and
// writes the registration id into its control request; the main board
// echoes the id in the CommandTermination, which the registry routes to
// the handler. Ids follow the rule of the report client ids, with a
// counter of their own.
//
// The registry lock is a binary semaphore, held only while the list is
// walked or changed. Dispatch gives it back before it calls the handler
// ("tCliRead"), so other tasks register, remove and dispatch meanwhile and
// a handler may unregister itself. An Unregister from another task waits
// until a call of that handler in progress has returned: after Unregister
// returns, the handler is not called again. The entry of a running call
// lives until the call has returned.
#pragma once

#include <cstdint>

#include "CControl.h"
#include "SList.h"

namespace KOR_COM::SCSM {
class Clink_SCSM;
}

namespace IEC61850 {

class ICmdTermHandler {
 public:
  ICmdTermHandler() = default;
  virtual ~ICmdTermHandler() = default;
  // The response lives only for the call; a handler copies what it needs.
  virtual void ProcessCmdTerm(CCtlModelResp* cmdTerm) = 0;
};

// One registration.
struct SCmdTermProcessor : public SListNode {
  SCmdTermProcessor(ICmdTermHandler* handler, std::uint32_t id) : m_Handler(handler), m_Id(id) {}
  ICmdTermHandler* m_Handler;
  std::uint32_t m_Id;
  // Under the registry lock: handler calls in progress, the task of the
  // first of them, removed from the list, removals waiting for the calls.
  std::uint32_t m_Calls = 0;
  long m_Caller = 0;
  bool m_Unlinked = false;
  std::uint32_t m_Waiters = 0;
};

// The handler's id (its existing one when registered); 0 when none could be made.
std::uint32_t AcsiCmdTermRegister(ICmdTermHandler* handler);
void AcsiCmdTermUnregister(std::uint32_t id);
// Finders without the lock (the locked operations use them).
SCmdTermProcessor* AcsiCmdTermFind(std::uint32_t id);
SCmdTermProcessor* AcsiCmdTermFindHandler(const ICmdTermHandler* handler);
void AcsiCmdTermClear();
// Routes a CommandTermination to the handler of the id; an id without
// registration drops it.
void AcsiCmdTermDispatch(std::uint32_t id, CCtlModelResp* cmdTerm);
std::uint32_t AcsiCmdTermCount();
// Allocation of a registration; tests replace it to run out of memory (null
// restores the memory manager's).
using TCmdTermAllocator = SCmdTermProcessor* (*)(ICmdTermHandler* handler, std::uint32_t id);
void AcsiCmdTermSetAllocator(TCmdTermAllocator allocator);

class IRegister4CmdTerm {
 public:
  virtual std::uint32_t Register(ICmdTermHandler* handler) = 0;
  virtual int Unregister(std::uint32_t id) = 0;
  virtual ~IRegister4CmdTerm() = default;
};

class CRegister4CmdTerm : public IRegister4CmdTerm {
 public:
  static CRegister4CmdTerm& GetInstance();
  std::uint32_t Register(ICmdTermHandler* handler) override { return AcsiCmdTermRegister(handler); }
  int Unregister(std::uint32_t id) override {
    AcsiCmdTermUnregister(id);
    return 0;
  }
};

// Reads the CommandTerminations the ComLink client receives (the body
// after the link header) and dispatches them; an unreadable body is
// reported and dropped.
class CCmdTermReceiver {
 public:
  static CCmdTermReceiver& GetInstance();
  void Attach(KOR_COM::SCSM::Clink_SCSM& link);
  void Detach(KOR_COM::SCSM::Clink_SCSM& link);
  void Receive(const std::uint8_t* telegram, std::uint32_t length);
};

}  // namespace IEC61850
