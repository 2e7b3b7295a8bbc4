#include "CFileObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CFileManager.h"
#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

CFileObject::CFileObject(const SFileNameRecord& name) : m_Name(name) {
  CFileManager::Register(this);
}

CFileObject::~CFileObject() { CFileManager::Unregister(this); }

TStatus CFileObject::Read(void*, uint32_t, uint32_t*) { return m_LastStatus; }
TStatus CFileObject::Write(const void*, uint32_t, uint32_t*) { return m_LastStatus; }
TStatus CFileObject::Seek(uint32_t, int) { return m_LastStatus; }
TStatus CFileObject::Flush() { return m_LastStatus; }
uint32_t CFileObject::Size() { return m_Name.maxSize; }
TStatus CFileObject::Open() {
  m_Open = true;
  return m_LastStatus;
}
TStatus CFileObject::Close() {
  m_Open = false;
  return m_LastStatus;
}

// ---------------------------------------------------------------------------

CPhysicalFile::CPhysicalFile(const SFileNameRecord& name) : CFileObject(name) {}

CPhysicalFile::~CPhysicalFile() {
  if (m_Handle >= 0) Os::FileClose(m_Handle);
}

TStatus CPhysicalFile::Open() {
  if (m_Handle < 0) {
    m_Handle = Os::FileOpen(m_Name.name.c_str(), false);
    if (m_Handle < 0) m_Handle = Os::FileOpen(m_Name.name.c_str(), true);
    if (m_Handle < 0) {
      // A log's directory may not exist yet on a fresh file system.
      Os::MakeParentDirectories(m_Name.name.c_str());
      m_Handle = Os::FileOpen(m_Name.name.c_str(), true);
    }
  }
  if (m_Handle < 0) {
    m_LastStatus = SystemStatus(Os::Errno());
    return m_LastStatus;
  }
  m_Open = true;
  m_LastStatus = kStatusOk;
  return m_LastStatus;
}

TStatus CPhysicalFile::Close() {
  if (m_Handle >= 0) Os::FileClose(m_Handle);
  m_Handle = -1;
  m_Open = false;
  return kStatusOk;
}

TStatus CPhysicalFile::Read(void* buffer, uint32_t length, uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (buffer == nullptr || done == nullptr || m_Handle < 0) return m_LastStatus = kStatusBadArgument;
  long n = Os::FileRead(m_Handle, buffer, length);
  if (n < 0) return m_LastStatus = SystemStatus(Os::Errno());
  *done = static_cast<uint32_t>(n);
  return m_LastStatus = kStatusOk;
}

TStatus CPhysicalFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (Os::DebugEnabled(2)) {
    Os::ConsolePrintf("%p->-7- in CPhysicalFile::Write(%p),length:%u, m_fileId:%u;\r\n",
                      static_cast<void*>(this), buffer, length, static_cast<unsigned>(m_Handle));
  }
  if (buffer == nullptr || length > m_Name.maxSize || m_Handle < 0) {
    Os::ReportError(4768, 0, 100, "Wrong parameters for CPhysicalFile::Write(%p,%u,%p);%s", buffer,
                    length, static_cast<void*>(done), m_Name.name.c_str());
    return m_LastStatus = kStatusBadArgument;
  }
  long n = Os::FileWrite(m_Handle, buffer, length);
  if (n < 0) return m_LastStatus = SystemStatus(Os::Errno());
  if (done != nullptr) *done = static_cast<uint32_t>(n);
  // Push the data to the storage after every write, so that a crash loses at
  // most the write in progress.
  Os::FileSync(m_Handle);
  return m_LastStatus = kStatusOk;
}

TStatus CPhysicalFile::Seek(uint32_t offset, int origin) {
  if (Os::DebugEnabled(2)) {
    Os::ConsolePrintf("%p->-17- in CPhysicalFile::Seek(offset:%u, position:%u);\r\n",
                      static_cast<void*>(this), offset, static_cast<unsigned>(origin));
  }
  if (m_Handle < 0) return m_LastStatus = kStatusBadArgument;
  if (Os::FileSeek(m_Handle, static_cast<long>(offset), origin) < 0) {
    return m_LastStatus = SystemStatus(Os::Errno());
  }
  return m_LastStatus = kStatusOk;
}

TStatus CPhysicalFile::Flush() {
  if (m_Handle >= 0) Os::FileSync(m_Handle);
  return m_LastStatus = kStatusOk;
}

uint32_t CPhysicalFile::Size() {
  if (m_Handle < 0) return 0;
  long size = Os::FileSize(m_Handle);
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

// ---------------------------------------------------------------------------

CMemoryFile::CMemoryFile(const SFileNameRecord& name) : CFileObject(name) {
  m_BufferSize = name.maxSize + 2000;
  m_Buffer = new (std::nothrow) uint8_t[m_BufferSize];
  if (m_Buffer == nullptr) {
    m_BufferSize = 0;
    m_LastStatus = kStatusNoResource;
  } else {
    std::memset(m_Buffer, 0, m_BufferSize);
  }
  m_InPlace = true;
}

CMemoryFile::~CMemoryFile() { delete[] m_Buffer; }

TStatus CMemoryFile::Read(void* buffer, uint32_t length, uint32_t* done) {
  if (buffer == nullptr || done == nullptr) return m_LastStatus = kStatusBadArgument;
  uint32_t n = m_Position < m_BufferSize ? std::min(length, m_BufferSize - m_Position) : 0;
  if (n > 0) std::memcpy(buffer, m_Buffer + m_Position, n);
  m_Position += n;
  *done = n;
  return m_LastStatus = kStatusOk;
}

TStatus CMemoryFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
  if (buffer == nullptr || done == nullptr) return m_LastStatus = kStatusBadArgument;
  uint32_t n = m_Position < m_BufferSize ? std::min(length, m_BufferSize - m_Position) : 0;
  if (n > 0) std::memcpy(m_Buffer + m_Position, buffer, n);
  m_Position += n;
  m_HighWater = std::max(m_HighWater, m_Position);
  *done = n;
  return m_LastStatus = kStatusOk;
}

TStatus CMemoryFile::Seek(uint32_t offset, int) {
  m_Position = std::min(offset, m_BufferSize);
  return m_LastStatus = kStatusOk;
}

uint32_t CMemoryFile::Size() { return m_HighWater; }

}  // namespace FirmwareBase::ApplicationFramework::Log
