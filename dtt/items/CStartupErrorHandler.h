// CStartupErrorHandler: records the first serious start-up error of this
// process half and formats start-up error reports. Any task may report; the
// reports share one text buffer under the handler's lock.
#pragma once

#include <cstdint>
#include <mutex>

namespace FirmwareBase {

class CStartupErrorHandler {
 public:
  static CStartupErrorHandler* GetInstance();

  // With recordFlag 1 and while the state is 0 or 1: the state becomes 1
  // (response 0), 3 (response 1) or 2 (any other), the id is kept, and the
  // report goes out with response 0 as "Error Startup:(<text>)". Otherwise
  // the report goes out with the given response and nothing is recorded.
  void Report(int errorId, int response, int severity, int recordFlag, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  std::int32_t GetState() const { return m_State; }
  std::int32_t GetErrorId() const { return m_ErrorId; }
  bool IsMergeSet() const { return m_Merge != 0; }
  void SetMerge(bool on) { m_Merge = on ? 1 : 0; }
  // Takes a peer's state when this half has none, or a worse one over 1.
  void Merge(std::int32_t state, std::int32_t errorId);

 private:
  CStartupErrorHandler() = default;
  std::uint8_t m_Merge = 0;
  std::int32_t m_State = 0;
  std::int32_t m_ErrorId = 0;
  std::mutex m_Lock;
};

}  // namespace FirmwareBase
