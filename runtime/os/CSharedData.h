// General::CSharedData: a named shared data region. Failures answer -1 and
// store a reason as the calling task's error code (1601 name missing or too
// long, 1602 create failed, 1604 query failed, 1605 not open).
#pragma once

#include <cstddef>

namespace General {

// A named shared data region.
class CSharedData {
 public:
  CSharedData() = default;
  virtual ~CSharedData() = default;
  CSharedData(const CSharedData&) = delete;
  CSharedData& operator=(const CSharedData&) = delete;

  // Opens the region, creating it when missing; 0 or -1.
  int Open(const char* name, std::size_t size, void** address, bool* created, bool option);
  std::size_t GetSize();
  // Forgets the open region; the region and its memory stay. The next Open
  // looks the name up again.
  void Close();

 private:
  void Fail(int code);

  long m_Region = 0;
  std::size_t m_Size = 0;
  void* m_Address = nullptr;
  bool m_Open = false;
  bool m_Created = false;
};

}  // namespace General
