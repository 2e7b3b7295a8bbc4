#include "CPipeFile.h"

#include "IoLib.h"

namespace General {

CPipeFile::CPipeFile(const char* name, int flags) : m_Descriptor(-1) { Open(name, flags); }

CPipeFile::~CPipeFile() { Close(); }

bool CPipeFile::Open(const char* name, int flags) {
  if (name == nullptr) return false;
  Close();
  m_Descriptor = Platform::open(name, flags, 0644);
  return m_Descriptor >= 0;
}

void CPipeFile::Close() {
  if (m_Descriptor >= 0) Platform::close(m_Descriptor);
  m_Descriptor = -1;
}

long CPipeFile::Read(void* buffer, std::uint32_t n) {
  if (buffer == nullptr || n == 0 || m_Descriptor < 0) return -1;
  return Platform::read(m_Descriptor, buffer, n);
}

long CPipeFile::Write(const void* buffer, std::uint32_t n) {
  if (buffer == nullptr || n == 0 || m_Descriptor < 0) return -1;
  return Platform::write(m_Descriptor, buffer, n);
}

long CPipeFile::Seek(long offset, int origin) {
  if (m_Descriptor < 0) return 0;
  return Platform::lseek(m_Descriptor, offset, origin);
}

int ChangeDirectory(const char* path) { return Platform::chdir(path); }

}  // namespace General
