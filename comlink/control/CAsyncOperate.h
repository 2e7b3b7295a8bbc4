// The asynchronous OPERATE: a caller starts an operate on an object
// reference of its session and gets the outcome of the operate response
// and of the CommandTermination later through its callback, or waits for
// them with a time limit. At most one operation object exists per session
// and object reference; it is kept while an outcome is pending or in use.
//
// Outcomes written here: service error 3 session not valid; 4 no operation
// object or an unexpected state; 11 the dispatcher refused the OPERATE; 15
// the object, its session entry, the call record or the command-termination
// registration could not be made (nothing is sent then); AddCause 7 an
// operate or CommandTermination still under way; 27 no operate response
// within the time limit; 28 no CommandTermination within its bound.
//
// A CommandTermination is waited for at most its bound: the session
// time-out in seconds * 1000 / 2 - 2000 ms, or the caller's longer limit,
// and kDefaultCmdTermBoundMs when neither gives a positive time. After the
// bound the CommandTermination is given up (AddCause 28, its registration
// removed): the object no longer stays busy for good.
//
// Tasks: the public functions run in the caller's task; the operate
// response and the CommandTermination arrive in "tCliRead", where the
// callback slots run too: a callback must not wait there for ACSI answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "CAcsiData.h"
#include "CBSemaphore.h"
#include "CMutex.h"
#include "CRegister4CmdTerm.h"
#include "CSession.h"
#include "IOperateSession.h"
#include "tAsyncOpResult.h"

namespace IEC61850 {

class CAsyncOperate;

// Implemented by the caller of an asynchronous operate.
class IAsyncOperateCB {
 public:
  virtual void OnOperate(const tAsyncOpResult* outcome) = 0;
  virtual void OnProcessCmdTerm(const tAsyncOpResult* outcome) = 0;
  // The operation object is being destroyed; sessionEnded 1 when its session ended.
  virtual void OnDelete(std::uint8_t sessionEnded) = 0;
  virtual ~IAsyncOperateCB() = default;
};

class COperateRelay;

// A session variable of its session (found there by its name), so that the
// session's end reaches it (OnSessionDestroy).
class CAsyncOperate : public ISessionVar, public ICmdTermHandler, public IServiceResp {
 public:
  static constexpr int kDefaultCmdTermBoundMs = 30000;

  static tAsyncOpResult Operate(IOperateSession* session, const tCompressedPath& reference, const SCtlVal& ctlVal,
                                const SOrigin& origin, std::uint8_t ctlNum, std::uint8_t test,
                                std::uint8_t synchroCheck, std::uint8_t interlockCheck, int timeLimitMs,
                                IAsyncOperateCB* callback);
  static tAsyncOpResult OperateComplete(IOperateSession* session, const tCompressedPath& reference, int timeLimitMs,
                                        IAsyncOperateCB* callback, bool busyCheck);
  static tAsyncOpResult CommandTermination(IOperateSession* session, const tCompressedPath& reference,
                                           int timeLimitSeconds, IAsyncOperateCB* callback, bool busyCheck);
  static tAsyncOpResult Cancel(IOperateSession* session, const tCompressedPath& reference,
                               IAsyncOperateCB* callback);
  static CAsyncOperate* GetInstance(tAsyncOpResult& outcome, IOperateSession* session,
                                    const tCompressedPath& reference, bool create, IAsyncOperateCB* callback);
  // "AO_" and the text of the object reference.
  static std::string MakeName(const tCompressedPath& reference);

  ~CAsyncOperate() override;

  // The session ends: *deleteIt tells the session to delete the object
  // (no call is inside it); otherwise the call in progress deletes it.
  void OnSessionDestroy(IOperateSession* session, std::uint8_t* deleteIt);
  void OnSessionDestroy(CSession& session, std::uint8_t& deleteMe) override { OnSessionDestroy(&session, &deleteMe); }
  const char* GetName() const override { return m_Name.c_str(); }

  void ProcessCmdTerm(CCtlModelResp* cmdTerm) override;
  int IndRespHandler(CAcsiBaseData* record) override;

  void EnableDelete(bool enable);
  bool CanBeDeleted();
  bool IsBusy();
  CCtlModelReq* GetRequest(tAsyncOpResult& outcome);
  void DisableCommandTermination();
  void OperateInternal(tAsyncOpResult& outcome, int timeLimitMs);
  void CommandTerminationInternal(tAsyncOpResult& outcome, int timeLimitMs);
  std::uint32_t GetCmdTermRegId() const { return m_CmdTermRegId.load(); }

 private:
  CAsyncOperate(IOperateSession* session, std::string name, const tCompressedPath& reference,
                IAsyncOperateCB* callback);
  int CmdTermBoundMs(int timeLimitMs) const;
  // Gives up a CommandTermination whose bound has passed (caller does not
  // hold the object lock); true when it did.
  bool ExpireCmdTerm();
  void Trace(const char* text) const;
  // One console line of an operation: the object's name, then the
  // fragments of the branches taken; printed when the line goes.
  class CTraceLine {
   public:
    CTraceLine(std::string name, const char* operation) : m_Text(std::move(name)) { m_Text += operation; }
    ~CTraceLine();
    CTraceLine(const CTraceLine&) = delete;
    CTraceLine& operator=(const CTraceLine&) = delete;
    CTraceLine& Add(const char* format, ...) __attribute__((format(printf, 2, 3)));

   private:
    std::string m_Text;
  };
  // One public step on the existing object: busy check, expiry of a
  // CommandTermination past its bound, the step, deletion when idle.
  static tAsyncOpResult RunStep(IOperateSession* session, const tCompressedPath& reference, IAsyncOperateCB* callback,
                                bool busyCheck, void (CAsyncOperate::*step)(tAsyncOpResult&, int), int timeLimitMs,
                                const char* trace);
  // GetInstance and the use of the object (EnableDelete(false)) in one
  // step, so that no other task deletes the object in between.
  static CAsyncOperate* Acquire(tAsyncOpResult& outcome, IOperateSession* session, const tCompressedPath& reference,
                                bool create, IAsyncOperateCB* callback);
  // Gives the use back; deletes the object when nothing keeps it (with
  // deleteIfIdle) and no other task uses it.
  // Takes a use of an object this task already reaches (EnableDelete(false)
  // under the life lock).
  void TakeUse();
  // True when it deleted the object.
  static bool Finish(CAsyncOperate* operation, bool deleteIfIdle = true);
  // Takes the object off its session's list (once; not from a slot that
  // serves another session by now).
  void LeaveSession();

  IOperateSession* m_Session;
  std::uint32_t m_SessionId;  // the session it was created under
  std::string m_Name;
  std::atomic<bool> m_RemovedBySession{false};
  General::CMutex m_Lock{true};
  std::atomic<std::uint32_t> m_CmdTermRegId{0};
  General::CBSemaphore m_OperEvent{false};
  General::CBSemaphore m_CmdTermEvent{false};
  CAcsiData* m_AcsiData = nullptr;
  bool m_InFlight = false;  // m_AcsiData was accepted by the dispatcher
  tAsyncOpResult m_OperResult;
  tAsyncOpResult m_CmdTermResult;
  tCompressedPath m_ObjRef;
  IAsyncOperateCB* m_Callback;
  std::atomic<std::int32_t> m_EnableDelete{0};
  std::atomic<bool> m_SessionEnded{false};
  // The response sink of the submitted record; it outlives this object
  // when the record is still in flight.
  COperateRelay* m_Relay = nullptr;
  std::uint64_t m_CmdTermDeadlineMs = 0;
};

}  // namespace IEC61850
