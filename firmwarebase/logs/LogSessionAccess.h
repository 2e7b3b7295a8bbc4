// The seam through which the session manager tells the log services which
// sessions exist and what each may see and clear. Without one installed,
// every session counts as known, with attribute 0 and every right.
#pragma once

#include <cstdint>

namespace FirmwareBase::ApplicationFramework::Log::Acsi {

class ILogSessionAccess {
 public:
  virtual ~ILogSessionAccess() = default;
  virtual bool IsSessionValid(uint32_t sessionId) = 0;
  // The session record's 32-bit attribute (0 or 1 see entries of reason 0x40/0x80).
  virtual uint32_t GetSessionAttribute(uint32_t sessionId) = 0;
  // Whether the session may see entries tagged with this aux byte 2.
  virtual bool MaySee(uint32_t sessionId, uint8_t auxByte2) = 0;
  // Whether the session holds the right to clear the log of this name id.
  virtual bool MayClearLog(uint32_t sessionId, uint32_t logNameId) = 0;
};

void SetSessionAccess(ILogSessionAccess* access);
ILogSessionAccess* GetSessionAccess();

}  // namespace FirmwareBase::ApplicationFramework::Log::Acsi
