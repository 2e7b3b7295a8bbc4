// What an operation bound to an ACSI session (the asynchronous operate)
// needs of the session: its id, validity and time-out, and the list of
// session variables it keeps itself in. The session manager's slot
// implements it; a slot may be freed and given to another session, so an
// operation checks it with the id it was created under (IsValidFor).
#pragma once

#include <cstdint>

class ISessionVar;

namespace IEC61850 {

class IOperateSession {
 public:
  virtual ~IOperateSession() = default;
  virtual bool IsValid() const = 0;
  virtual bool IsValidFor(std::uint32_t id) const = 0;
  virtual std::int32_t GetSessionId() const = 0;
  virtual std::uint32_t GetTimeoutSeconds() const = 0;
  // The last-added variable of that name, null when none.
  virtual ISessionVar* FindSessionVar(const char* name) = 0;
  // False on a free slot or for a variable already listed.
  virtual bool AddSessionVar(ISessionVar* variable) = 0;
  virtual void RemoveSessionVar(ISessionVar* variable) = 0;
};

}  // namespace IEC61850
