#pragma once

#include <cstdint>

#include "ISelectable.h"

namespace General {

// An open descriptor on a file or pipe.
class CPipeFile : public ISelectable {
 public:
  CPipeFile() : m_Descriptor(-1) {}
  explicit CPipeFile(int descriptor) : m_Descriptor(descriptor > 0 ? descriptor : -1) {}
  CPipeFile(const char* name, int flags);
  ~CPipeFile() override;
  CPipeFile(const CPipeFile&) = delete;
  CPipeFile& operator=(const CPipeFile&) = delete;

  bool Open(const char* name, int flags);
  void Close();
  long Read(void* buffer, std::uint32_t n);
  long Write(const void* buffer, std::uint32_t n);
  long Seek(long offset, int origin);
  int GetDescriptor() const override { return m_Descriptor; }

 private:
  int m_Descriptor;
};

// Passes to the operating system's change of working directory.
int ChangeDirectory(const char* path);

}  // namespace General
