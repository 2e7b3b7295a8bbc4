// Base of every file object the file manager hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "LogStatus.h"

namespace FirmwareBase::ApplicationFramework::Log {

// Name of a file with its maximum size (the capacity of a log file).
struct SFileNameRecord {
  std::string name;
  uint32_t maxSize = 0;
  uint32_t thirdWord = 0;
};

// A file object registers itself with the file manager when constructed and
// leaves the registry when destroyed. Operations answer a status (LogStatus.h).
class CFileObject {
 public:
  explicit CFileObject(const SFileNameRecord& name);
  virtual ~CFileObject();
  CFileObject(const CFileObject&) = delete;
  CFileObject& operator=(const CFileObject&) = delete;

  virtual TStatus Read(void* buffer, uint32_t length, uint32_t* done);
  virtual TStatus Write(const void* buffer, uint32_t length, uint32_t* done);
  virtual TStatus Seek(uint32_t offset, int origin);
  virtual TStatus Flush();
  virtual uint32_t Size();
  virtual TStatus Open();
  virtual TStatus Close();
  bool IsOpen() const { return m_Open; }
  void SetOpen(bool open) { m_Open = open; }

  const std::string& GetName() const { return m_Name.name; }
  uint32_t GetMaxSize() const { return m_Name.maxSize; }
  bool IsInPlace() const { return m_InPlace; }
  TStatus GetLastStatus() const { return m_LastStatus; }

 protected:
  SFileNameRecord m_Name;
  TStatus m_LastStatus = kStatusOk;
  bool m_Open = false;
  bool m_InPlace = false;
};

// A file of the operating system's file system.
class CPhysicalFile : public CFileObject {
 public:
  explicit CPhysicalFile(const SFileNameRecord& name);
  ~CPhysicalFile() override;

  TStatus Read(void* buffer, uint32_t length, uint32_t* done) override;
  TStatus Write(const void* buffer, uint32_t length, uint32_t* done) override;
  TStatus Seek(uint32_t offset, int origin) override;
  TStatus Flush() override;
  uint32_t Size() override;
  TStatus Open() override;
  TStatus Close() override;

 private:
  int m_Handle = -1;
};

// A file in memory ("/MEM..."): a buffer of maximum size + 2000 bytes, kept
// in place (a reset rewrites the header instead of deleting the file).
class CMemoryFile : public CFileObject {
 public:
  explicit CMemoryFile(const SFileNameRecord& name);
  ~CMemoryFile() override;

  TStatus Read(void* buffer, uint32_t length, uint32_t* done) override;
  TStatus Write(const void* buffer, uint32_t length, uint32_t* done) override;
  TStatus Seek(uint32_t offset, int origin) override;
  uint32_t Size() override;

 private:
  uint8_t* m_Buffer = nullptr;
  uint32_t m_BufferSize = 0;
  uint32_t m_Position = 0;
  uint32_t m_HighWater = 0;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
