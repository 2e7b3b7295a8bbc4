#include "CAsyncOperate.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "AcsiServiceTable.h"
#include "CNumIdPath.h"
#include "CScopedLock.h"
#include "ComOs.h"
#include "DeviceMode.h"
#include "HostOutput.h"
#include "MemMgmt.h"

namespace IEC61850 {

namespace {

constexpr std::int32_t kErrSessionInvalid = 3;
constexpr std::int32_t kErrNoObject = 4;
constexpr std::int32_t kErrNotCreated = 15;
constexpr std::int32_t kAddCauseBusy = 7;
constexpr std::int32_t kAddCauseNoOperateResponse = 27;
constexpr std::int32_t kAddCauseNoCmdTerm = 28;

// Guards the life of the operation objects: finding one and taking its use,
// and deciding to delete one, happen under it, so that no task deletes an
// object another task has just found. Taken before the session's lock and
// before an object's lock, never while holding either.
General::CMutex& LifeLock() {
  // Lives for the process: operations may still end while statics go.
  static General::CMutex* lock = new General::CMutex();
  return *lock;
}

}  // namespace

// The response sink of an operation's OPERATE records. It stays alive while
// a record is in flight, so that an answer arriving after the operation
// object is gone only ends its record; while it hands an answer to the
// object, the object's destructor waits for it (Detach).
class COperateRelay : public IServiceResp {
 public:
  explicit COperateRelay(CAsyncOperate* target) : m_Target(target) {}
  int IndRespHandler(CAcsiBaseData* record) override {
    int result = 1;
    m_Lock.Lock(-1);
    if (m_Target != nullptr) {
      result = m_Target->IndRespHandler(record);
    } else {
      record->Unlock();
      delete record;
    }
    m_Lock.Unlock();
    Release();
    return result;
  }
  void Detach() {
    m_Lock.Lock(-1);
    m_Target = nullptr;
    m_Lock.Unlock();
    Release();
  }
  void AddRef() { ++m_Refs; }
  void Release() {
    if (--m_Refs == 0) delete this;
  }

 private:
  ~COperateRelay() override = default;
  General::CMutex m_Lock;
  CAsyncOperate* m_Target;
  std::atomic<int> m_Refs{1};  // the operation's; one more per record in flight
};

// ---------------------------------------------------------------- object

CAsyncOperate::CAsyncOperate(IOperateSession* session, std::string name, const tCompressedPath& reference,
                             IAsyncOperateCB* callback)
    : m_Session(session),
      m_SessionId(static_cast<std::uint32_t>(session->GetSessionId())),
      m_Name(std::move(name)),
      m_Callback(callback) {
  m_ObjRef.Assign(reference);
  m_Lock.Unlock();
}

CAsyncOperate::~CAsyncOperate() {
  CTraceLine trace(m_Name, " [AO]: ~ =>");
  // Out of the session's list first, without the object lock (the end of
  // the session holds the session's lock while it takes the object lock).
  LeaveSession();
  // Neither an answer nor a CommandTermination can reach the object after
  // these two return; both wait for one being handed over right now.
  if (m_Relay != nullptr) m_Relay->Detach();
  DisableCommandTermination();
  IAsyncOperateCB* callback = nullptr;
  std::uint8_t sessionEnded = 0;
  {
    General::CScopedLock hold(m_Lock);
    if (m_AcsiData != nullptr && !m_InFlight) {
      m_AcsiData->Unlock();
      delete m_AcsiData;
    }
    // A record still in flight is ended by the relay when its answer comes.
    m_AcsiData = nullptr;
    callback = m_Callback;
    sessionEnded = m_SessionEnded.load() ? 1 : 0;
  }
  if (callback != nullptr) callback->OnDelete(sessionEnded);
  trace.Add(" done\n");
}

void CAsyncOperate::LeaveSession() {
  if (!m_RemovedBySession.exchange(true) && m_Session->IsValidFor(m_SessionId)) m_Session->RemoveSessionVar(this);
}

void CAsyncOperate::Trace(const char* text) const {
  std::string line = m_Name + text;
  General::GetHostOutput().ConsolePrint(line.c_str());
}

CAsyncOperate::CTraceLine::~CTraceLine() {
  if (m_Text.empty() || m_Text.back() != '\n') m_Text += '\n';
  General::GetHostOutput().ConsolePrint(m_Text.c_str());
}

CAsyncOperate::CTraceLine& CAsyncOperate::CTraceLine::Add(const char* format, ...) {
  char fragment[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(fragment, sizeof fragment, format, args);
  va_end(args);
  m_Text += fragment;
  return *this;
}

std::string CAsyncOperate::MakeName(const tCompressedPath& reference) {
  std::string text;
  if (reference.GetLength() != 0) {
    Orvanta::Korvelan::Scl::CNumIdPath path(reference);
    if (path.IsValid()) text = path.ToString();
    if (text.empty()) {
      // Not a decodable path: its bytes name it.
      char hex[3];
      for (std::uint32_t i = 0; i < reference.GetLength(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", reference.GetData()[i]);
        text += hex;
      }
    }
  }
  return "AO_" + text;
}

CAsyncOperate* CAsyncOperate::GetInstance(tAsyncOpResult& outcome, IOperateSession* session,
                                          const tCompressedPath& reference, bool create, IAsyncOperateCB* callback) {
  std::string name = MakeName(reference);
  CTraceLine trace(name, " [AO]: GetInstance() =>");
  if (session == nullptr || !session->IsValid()) {
    outcome.SetServiceError(kErrSessionInvalid);
    trace.Add(" failed\n");
    return nullptr;
  }
  trace.Add(" Session valid").Add(" name='%s'", name.c_str());
  if (auto* existing = dynamic_cast<CAsyncOperate*>(session->FindSessionVar(name.c_str()))) {
    trace.Add(" success\n");
    return existing;
  }
  if (!create) {
    outcome.SetServiceError(kErrNoObject);
    trace.Add(" failed\n");
    return nullptr;
  }
  auto* operation = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C)
      CAsyncOperate(session, name, reference, callback);
  if (operation == nullptr) {
    outcome.SetServiceError(kErrNotCreated);
    trace.Add(" failed\n");
    return nullptr;
  }
  if (!session->AddSessionVar(operation)) {
    operation->m_RemovedBySession = true;  // never listed
    delete operation;
    outcome.SetServiceError(kErrNotCreated);
    trace.Add(" failed\n");
    return nullptr;
  }
  trace.Add(" success\n");
  return operation;
}

CAsyncOperate* CAsyncOperate::Acquire(tAsyncOpResult& outcome, IOperateSession* session,
                                      const tCompressedPath& reference, bool create, IAsyncOperateCB* callback) {
  General::CScopedLock hold(LifeLock());
  CAsyncOperate* operation = GetInstance(outcome, session, reference, create, callback);
  if (operation != nullptr) operation->EnableDelete(false);
  return operation;
}

bool CAsyncOperate::Finish(CAsyncOperate* operation, bool deleteIfIdle) {
  bool remove = false;
  {
    General::CScopedLock hold(LifeLock());
    if (deleteIfIdle && operation->CanBeDeleted()) {
      // No task holds another use; once out of the session's list no task
      // can take one.
      remove = true;
      operation->LeaveSession();
    } else {
      operation->EnableDelete(true);
    }
  }
  if (remove) delete operation;
  return remove;
}

void CAsyncOperate::TakeUse() {
  General::CScopedLock hold(LifeLock());
  EnableDelete(false);
}

bool CAsyncOperate::IsBusy() {
  General::CScopedLock hold(m_Lock);
  return m_OperResult.m_State != SS_NotSet || m_CmdTermResult.m_State != SS_NotSet;
}

void CAsyncOperate::EnableDelete(bool enable) {
  const int count = enable ? --m_EnableDelete : ++m_EnableDelete;
  CTraceLine(m_Name, "").Add(" [AO]: EnableDelete(%s): %d\n", enable ? "true" : "false", count);
}

bool CAsyncOperate::CanBeDeleted() {
  CTraceLine trace(m_Name, " [AO]: CanBeDeleted() =>");
  if (const int uses = m_EnableDelete.load(); uses > 1) {
    trace.Add(" m_EnableDelete==%d => false\n", uses);
    return false;
  }
  General::CScopedLock hold(m_Lock);
  if (m_OperResult.m_State == SS_Pending || m_OperResult.m_State == SS_Completed) {
    trace.Add(" oper pending or completed => false\n");
    return false;
  }
  if (m_CmdTermResult.m_State == SS_Pending || m_CmdTermResult.m_State == SS_Completed) {
    trace.Add(" cmdTerm pending or completed => false\n");
    return false;
  }
  trace.Add(" true\n");
  return true;
}

CCtlModelReq* CAsyncOperate::GetRequest(tAsyncOpResult& outcome) {
  CTraceLine trace(m_Name, " [AO]: GetRequest() =>");
  General::CScopedLock hold(m_Lock);
  switch (m_OperResult.m_State) {
    case SS_NotSet: {
      if (m_Relay == nullptr) m_Relay = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) COperateRelay(this);
      CAcsiData* record = m_Relay != nullptr ? CAcsiData::Create(kAcsiOperate, m_Relay) : nullptr;
      if (record == nullptr) {
        outcome.SetServiceError(kErrNotCreated);
        trace.Add(" mem fail\n");
        return nullptr;
      }
      record->SetSessionId(static_cast<std::int32_t>(m_SessionId));
      m_AcsiData = record;
      m_InFlight = false;
      m_OperResult = tAsyncOpResult();
      m_OperResult.m_State = SS_Initialized;
      trace.Add(" SS_NotSet success\n");
      return dynamic_cast<CCtlModelReq*>(record->GetRequest());
    }
    case SS_Initialized:
      trace.Add(" SS_Initialized success\n");
      return m_AcsiData != nullptr ? dynamic_cast<CCtlModelReq*>(m_AcsiData->GetRequest()) : nullptr;
    default:
      outcome.SetServiceError(kErrNoObject);
      trace.Add(" default failed\n");
      return nullptr;
  }
}

void CAsyncOperate::DisableCommandTermination() {
  CTraceLine trace(m_Name, " [AO]: DisableCommandTermination() =>");
  // Unregistering waits for a CommandTermination being dispatched to this
  // object; callers outside "tCliRead" do not hold the object lock here.
  if (const std::uint32_t id = m_CmdTermRegId.exchange(0); id != 0) {
    CRegister4CmdTerm::GetInstance().Unregister(id);
    trace.Add(" unregister");
  }
  General::CScopedLock hold(m_Lock);
  m_CmdTermResult.m_State = SS_NotSet;
  trace.Add(" done\n");
}

void CAsyncOperate::OperateInternal(tAsyncOpResult& outcome, int timeLimitMs) {
  CTraceLine trace(m_Name, " [AO]: OperateInternal() =>");
  m_Lock.Lock(-1);
  for (;;) {
    switch (m_OperResult.m_State) {
      case SS_Initialized: {
        CAcsiData* record = m_AcsiData;
        auto* request = record != nullptr ? dynamic_cast<CCtlModelReq*>(record->GetRequest()) : nullptr;
        if (request == nullptr) {
          outcome.SetServiceError(kErrNoObject);
          m_Lock.Unlock();
          return;
        }
        m_Lock.Unlock();
        DisableCommandTermination();
        const std::uint32_t id = CRegister4CmdTerm::GetInstance().Register(this);
        m_Lock.Lock(-1);
        if (id == 0) {
          // Without a registration the CommandTermination could never reach
          // this object, which would wait for it for good: fail before
          // anything is sent.
          m_AcsiData = nullptr;
          record->Unlock();
          delete record;
          m_OperResult.SetServiceError(kErrNotCreated);
          continue;
        }
        m_CmdTermRegId = id;
        request->SetCmdTermRegId(id);
        m_CmdTermResult = tAsyncOpResult();
        m_CmdTermResult.m_State = SS_Initialized;
        m_OperResult.m_State = SS_Pending;
        m_OperEvent.Take(0);  // no event of an earlier operate
        m_CmdTermEvent.Take(0);
        m_InFlight = true;
        m_Relay->AddRef();
        m_Lock.Unlock();
        IServiceAccess* access = AcsiGetServiceAccess();
        const int refused = access != nullptr ? access->Submit(record) : 1;
        m_Lock.Lock(-1);
        if (refused != 0) {
          // The record stays with us: the relay will not see it.
          m_Relay->Release();
          m_InFlight = false;
          if (m_AcsiData == record) m_AcsiData = nullptr;
          delete record;
          m_OperResult.SetServiceError(kAcsiNotServed);
          m_Lock.Unlock();
          DisableCommandTermination();
          m_Lock.Lock(-1);
        } else if (timeLimitMs == 0) {
          // Not waited for: the outcome, even one that came already, is
          // left to the response's own step (the callback's), which would
          // otherwise find it taken.
          outcome.SetAddCause(kAddCauseNoOperateResponse);
          m_Lock.Unlock();
          return;
        }
        continue;
      }
      case SS_Pending: {
        if (timeLimitMs == 0) {
          outcome.SetAddCause(kAddCauseNoOperateResponse);
          m_Lock.Unlock();
          return;
        }
        m_Lock.Unlock();
        const bool answered = m_OperEvent.Take(timeLimitMs) == 0;
        m_Lock.Lock(-1);
        if (!answered) {
          outcome.SetAddCause(kAddCauseNoOperateResponse);
          m_Lock.Unlock();
          return;
        }
        continue;
      }
      case SS_Completed:
      case SS_Error:
        outcome.Assign(m_OperResult);
        if (m_OperResult.m_State == SS_Completed) m_OperResult.m_State = SS_NotSet;
        trace.Add(" done.");
        m_Lock.Unlock();
        return;
      default:
        outcome.SetServiceError(kErrNoObject);
        trace.Add(" default");
        m_Lock.Unlock();
        return;
    }
  }
}

int CAsyncOperate::CmdTermBoundMs(int timeLimitMs) const {
  if (timeLimitMs == 0) return 0;
  const std::int32_t timeout = m_Session != nullptr ? m_Session->GetTimeoutSeconds() : 0;
  const std::int64_t bound = static_cast<std::int64_t>(timeout) * 1000 / 2 - 2000;
  std::int64_t wait = timeLimitMs > bound ? timeLimitMs : bound;
  // A negative limit, or a session without time-out, never waits without end.
  if (wait <= 0) wait = bound > 0 ? bound : kDefaultCmdTermBoundMs;
  return static_cast<int>(wait);
}

void CAsyncOperate::CommandTerminationInternal(tAsyncOpResult& outcome, int timeLimitMs) {
  CTraceLine trace(m_Name, " [AO]: CommandTerminationInternal() =>");
  m_Lock.Lock(-1);
  for (;;) {
    switch (m_CmdTermResult.m_State) {
      case SS_Pending: {
        const int wait = CmdTermBoundMs(timeLimitMs);
        if (wait == 0) {
          outcome.SetAddCause(kAddCauseNoCmdTerm);
          m_Lock.Unlock();
          return;
        }
        m_Lock.Unlock();
        if (m_CmdTermEvent.Take(wait) != 0) {
          // Given up: a late CommandTermination finds no registration.
          if (const std::uint32_t id = m_CmdTermRegId.exchange(0); id != 0)
            CRegister4CmdTerm::GetInstance().Unregister(id);
          m_Lock.Lock(-1);
          if (m_CmdTermResult.m_State == SS_Pending) m_CmdTermResult.SetAddCause(kAddCauseNoCmdTerm);
        } else {
          m_Lock.Lock(-1);
        }
        continue;
      }
      case SS_Completed:
      case SS_Error:
        outcome.Assign(m_CmdTermResult);
        if (m_CmdTermResult.m_State == SS_Completed) m_CmdTermResult.m_State = SS_NotSet;
        trace.Add(" done.");
        m_Lock.Unlock();
        return;
      default:
        outcome.SetServiceError(kErrNoObject);
        trace.Add(" default");
        m_Lock.Unlock();
        return;
    }
  }
}

bool CAsyncOperate::ExpireCmdTerm() {
  {
    General::CScopedLock hold(m_Lock);
    if (m_CmdTermResult.m_State != SS_Pending || ComMessages::MonotonicMs() < m_CmdTermDeadlineMs) return false;
  }
  if (const std::uint32_t id = m_CmdTermRegId.exchange(0); id != 0) CRegister4CmdTerm::GetInstance().Unregister(id);
  General::CScopedLock hold(m_Lock);
  if (m_CmdTermResult.m_State != SS_Pending) return false;
  m_CmdTermResult.SetAddCause(kAddCauseNoCmdTerm);
  Trace(" [AO]: CommandTermination() => bound passed\n");
  return true;
}

int CAsyncOperate::IndRespHandler(CAcsiBaseData* record) {
  // The line is written before the callback's step, which may delete the object.
  auto trace = std::make_unique<CTraceLine>(m_Name, " [AO]: IndRespHandler() =>");
  // With a callback, this call holds a use of the object until the
  // outcome has been taken for it: the caller's Operate ending meanwhile
  // cannot delete the object in between.
  const bool holdUse = m_Callback != nullptr;
  if (holdUse) TakeUse();
  m_Lock.Lock(-1);
  if (m_OperResult.m_State != SS_Pending || record != m_AcsiData) {
    trace->Add(" state=default");
    if (record == m_AcsiData) {
      m_AcsiData = nullptr;
      m_InFlight = false;
    }
    record->Unlock();
    delete record;
    trace->Add(" delete m_AcsiData failed\n");
    m_Lock.Unlock();
    if (holdUse) Finish(this, false);
    return 1;
  }
  auto* response = dynamic_cast<CCtlModelResp*>(record->GetResponseObject());
  bool disable = true;
  if (response == nullptr) {
    m_OperResult.SetServiceError(kAcsiNotServed);
    trace->Add(" ServiceError=%d", static_cast<int>(kAcsiNotServed));
  } else if (response->GetServiceError() != 0) {
    m_OperResult.SetServiceError(response->GetServiceError());
    trace->Add(" ServiceError=%d", static_cast<int>(response->GetServiceError()));
  } else if (response->IsPositive()) {
    m_OperResult.SetPositive();
    trace->Add(" + (AddCause=%d)", static_cast<int>(response->GetAddCause()));
    if (response->HasCmdTerm()) {
      disable = false;
      m_CmdTermResult.m_State = SS_Pending;
      m_CmdTermDeadlineMs = ComMessages::MonotonicMs() + static_cast<std::uint64_t>(CmdTermBoundMs(-1));
      trace->Add(" cmdTerm+");
    } else {
      trace->Add(" cmdTerm-");
    }
  } else {
    m_OperResult.SetAddCause(response->GetAddCause());
    trace->Add(" - (AddCause=%d)", static_cast<int>(response->GetAddCause()));
    trace->Add(" addCause = %d, serviceError = %d", static_cast<int>(response->GetAddCause()),
               static_cast<int>(response->GetServiceError()));
  }
  // Runs in "tCliRead", the only task that dispatches CommandTerminations:
  // unregistering here cannot wait for one.
  if (disable) DisableCommandTermination();
  record->Unlock();
  delete record;
  m_AcsiData = nullptr;
  m_InFlight = false;
  IAsyncOperateCB* callback = m_Callback;
  IOperateSession* session = m_Session;
  tCompressedPath reference;
  reference.Assign(m_ObjRef);
  m_OperEvent.Give();
  m_Lock.Unlock();
  trace->Add(" done\n");
  trace.reset();
  if (holdUse) {
    const tAsyncOpResult outcome = OperateComplete(session, reference, 0, callback, false);
    // Giving the use back may delete this object (callback slot 3 before
    // slot 1); nothing of it is used afterwards.
    Finish(this);
    callback->OnOperate(&outcome);
  }
  return 0;
}

void CAsyncOperate::ProcessCmdTerm(CCtlModelResp* cmdTerm) {
  auto trace = std::make_unique<CTraceLine>(m_Name, " [AO]: ProcessCmdTerm() =>");
  const bool holdUse = m_Callback != nullptr;  // as in IndRespHandler
  if (holdUse) TakeUse();
  bool expected = false;
  {
    General::CScopedLock hold(m_Lock);
    expected = m_CmdTermResult.m_State == SS_Pending;
  }
  if (!expected) {
    trace->Add(" default failed\n");
    if (holdUse) Finish(this, false);
    return;
  }
  DisableCommandTermination();
  IAsyncOperateCB* callback = nullptr;
  IOperateSession* session = nullptr;
  tCompressedPath reference;
  {
    General::CScopedLock hold(m_Lock);
    if (cmdTerm != nullptr && cmdTerm->IsPositive() && cmdTerm->GetServiceError() == 0) {
      m_CmdTermResult.SetPositive();
      trace->Add(" +");
    } else {
      m_CmdTermResult.SetAddCause(cmdTerm != nullptr ? cmdTerm->GetAddCause() : kAddCauseNoCmdTerm);
      trace->Add(" -");
    }
    callback = m_Callback;
    session = m_Session;
    reference.Assign(m_ObjRef);
    m_CmdTermEvent.Give();
  }
  trace->Add(" done\n");
  trace.reset();
  if (holdUse) {
    const tAsyncOpResult outcome = CommandTermination(session, reference, 0, callback, false);
    Finish(this);  // may delete this object (callback slot 3 before slot 2)
    callback->OnProcessCmdTerm(&outcome);
  }
}

void CAsyncOperate::OnSessionDestroy(IOperateSession* session, std::uint8_t* deleteIt) {
  (void)session;
  // The session has taken the object off its list. It may delete it only
  // when no task uses it; a task inside LifeLock may be about to take a use
  // (it holds the lock, which the session cannot wait for here): then the
  // use deletes the object when it ends.
  const bool lifeLocked = LifeLock().Lock(0) == 0;
  General::CScopedLock hold(m_Lock);
  const bool idle = lifeLocked && m_EnableDelete.load() == 0;
  if (deleteIt != nullptr) *deleteIt = idle ? 1 : 0;
  m_RemovedBySession = true;
  m_SessionEnded = true;
  if (lifeLocked) LifeLock().Unlock();
  CTraceLine(m_Name, " [AO]: OnSessionDestroy()\n");
}

// ---------------------------------------------------------------- public calls

tAsyncOpResult CAsyncOperate::Operate(IOperateSession* session, const tCompressedPath& reference,
                                      const SCtlVal& ctlVal, const SOrigin& origin, std::uint8_t ctlNum,
                                      std::uint8_t test, std::uint8_t synchroCheck, std::uint8_t interlockCheck,
                                      int timeLimitMs, IAsyncOperateCB* callback) {
  tAsyncOpResult outcome;
  CAsyncOperate* operation = Acquire(outcome, session, reference, true, callback);
  if (operation == nullptr) return outcome;
  CTraceLine trace(operation->m_Name, " [AO]: Operate() =>");
  if (operation->ExpireCmdTerm()) {
    // The earlier operate's CommandTermination never came: end it first.
    IAsyncOperateCB* earlier = operation->m_Callback;
    tAsyncOpResult given;
    operation->CommandTerminationInternal(given, 0);
    Finish(operation);
    if (earlier != nullptr) earlier->OnProcessCmdTerm(&given);
    operation = Acquire(outcome, session, reference, true, callback);
    if (operation == nullptr) return outcome;
  }
  if (operation->IsBusy()) {
    Finish(operation, false);
    outcome.SetAddCause(kAddCauseBusy);
    trace.Add(" busy (AddCause=%d)\n", static_cast<int>(kAddCauseBusy));
    return outcome;
  }
  if (CCtlModelReq* request = operation->GetRequest(outcome)) {
    request->SetObjectReference(reference);
    request->SetCtlVal(ctlVal);
    request->SetOrigin(origin);
    request->SetCtlNum(ctlNum);
    // In simulation and commissioning every operate is a test.
    request->SetTest((DevModeIsSimulation() || DevModeIsCommissioning()) ? 1 : test);
    request->SetSynchroCheck(synchroCheck);
    request->SetInterlockCheck(interlockCheck);
    operation->OperateInternal(outcome, timeLimitMs);
  }
  if (Finish(operation)) trace.Add(" delete AO");
  trace.Add(" done\n");
  return outcome;
}

tAsyncOpResult CAsyncOperate::RunStep(IOperateSession* session, const tCompressedPath& reference,
                                      IAsyncOperateCB* callback, bool busyCheck,
                                      void (CAsyncOperate::*step)(tAsyncOpResult&, int), int timeLimitMs,
                                      const char* trace) {
  tAsyncOpResult outcome;
  CAsyncOperate* operation = Acquire(outcome, session, reference, false, callback);
  if (operation == nullptr) return outcome;
  CTraceLine line(operation->m_Name, trace);
  if (busyCheck && operation->IsBusy()) {
    Finish(operation, false);
    outcome.SetAddCause(kAddCauseBusy);
    line.Add(" busy (AddCause=%d)\n", static_cast<int>(kAddCauseBusy));
    return outcome;
  }
  operation->ExpireCmdTerm();
  (operation->*step)(outcome, timeLimitMs);
  if (Finish(operation)) line.Add(" delete AO");
  line.Add(" done\n");
  return outcome;
}

tAsyncOpResult CAsyncOperate::OperateComplete(IOperateSession* session, const tCompressedPath& reference,
                                              int timeLimitMs, IAsyncOperateCB* callback, bool busyCheck) {
  return RunStep(session, reference, callback, busyCheck, &CAsyncOperate::OperateInternal, timeLimitMs,
                 " [AO]: OperateComplete() =>");
}

tAsyncOpResult CAsyncOperate::CommandTermination(IOperateSession* session, const tCompressedPath& reference,
                                                 int timeLimitSeconds, IAsyncOperateCB* callback, bool busyCheck) {
  const std::int64_t ms = static_cast<std::int64_t>(timeLimitSeconds) * 1000;
  return RunStep(session, reference, callback, busyCheck, &CAsyncOperate::CommandTerminationInternal,
                 ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms), " [AO]: CommandTermination() =>");
}

tAsyncOpResult CAsyncOperate::Cancel(IOperateSession* session, const tCompressedPath& reference,
                                     IAsyncOperateCB* callback) {
  tAsyncOpResult outcome;
  CAsyncOperate* operation = Acquire(outcome, session, reference, false, callback);
  if (operation == nullptr) return outcome;
  CTraceLine trace(operation->m_Name, " [AO]: Cancel() =>");
  if (operation->IsBusy()) {
    Finish(operation, false);
    outcome.SetAddCause(kAddCauseBusy);
    trace.Add(" busy\n");
    return outcome;
  }
  bool remove = false;
  {
    General::CScopedLock hold(LifeLock());
    if (operation->m_EnableDelete.load() == 1) {
      remove = true;
      operation->LeaveSession();
    } else {
      operation->EnableDelete(true);
    }
  }
  if (remove) {
    trace.Add(" delete AO");
    delete operation;
  }
  trace.Add(" done\n");
  return outcome;
}

}  // namespace IEC61850
