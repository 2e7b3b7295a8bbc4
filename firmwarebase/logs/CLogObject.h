// Base of every log: its name, its pipe with the pipe's lock, and its place
// in the log manager's registry.
#pragma once

#include <cstdint>

#include "CLogMessageItem.h"
#include "CLogPipe.h"
#include "LogAcsi.h"
#include "LogDescriptor.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogObject {
 public:
  // DCL class id of log objects.
  static constexpr uint32_t kClassId = 187;
  // How long a writer waits for the log task to make room in a full pipe.
  static constexpr int kRoomWaitMs = 2000;

  explicit CLogObject(const SLogDescriptor& descriptor);
  virtual ~CLogObject();
  CLogObject(const CLogObject&) = delete;
  CLogObject& operator=(const CLogObject&) = delete;

  uint32_t GetNameId() const { return m_NameId; }

  virtual bool IsRunning() const { return false; }
  // The entry of the service layer: a call of a session that the session
  // manager does not know is refused (negative, access violation);
  // otherwise HandleAcsi answers it.
  TStatus ProcessAcsi(Acsi::CAcsiBaseData* call);
  // Answers one ACSI log service; the status is the framework's (LogStatus.h).
  virtual TStatus HandleAcsi(Acsi::CAcsiBaseData* call) = 0;
  // Pushes the item's entry into the pipe. A pipe that does not overwrite
  // and is full makes the writer wait (at most kRoomWaitMs) for the log task
  // to drain it, so that no entry is lost; answers whether it was taken.
  virtual bool PutItem(CLogMessageItem& item);
  // A value entry (type 0) whose body is the serialised container.
  virtual bool PutValue(const FirmwareBase::IDTT_Container& value);
  // Moves a system log's waiting entries into the store.
  virtual TStatus FlushPipe(CLogPipe& pipe) = 0;
  virtual CLogStore* GetStore() = 0;
  // Empties a non-empty store; answers whether it did.
  virtual bool Clear() = 0;
  bool DropsWhenFull() const { return m_Pipe.Overwrites(); }

  CLogPipe& GetPipe() { return m_Pipe; }
  bool PutEntry(const CLogEntry& entry);

 protected:
  // Enters the log in the log manager (when it exists); the most derived
  // class calls it once it is fully built, so no other task finds a log
  // under construction. The destructor removes it.
  void Register();
  // True in the log's own task (a writer there must not wait for itself).
  virtual bool InOwnTask() const { return false; }
  virtual void WakeTask() {}

  uint32_t m_NameId;
  Os::CLock m_PipeLock;
  CLogPipe m_Pipe;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
