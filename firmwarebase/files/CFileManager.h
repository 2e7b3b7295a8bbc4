// Registry of open file objects; opens a file object by name.
//
// The name chooses the device: "/MEM..." a file in memory, "/TRC..." a host
// text trace, "/CON..." the host console, anything else a file of the
// operating system's file system. Opening a name that is already open hands
// out the same object; each Open is matched by one Close, and the object is
// deleted with the last Close. Any task may call it.
#pragma once

#include <list>

#include "CFileObject.h"
#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CFileManager {
 public:
  // The single instance, created on first use ("FileManager").
  static CFileManager& GetInstance();

  // 0; 0x1080000 for a null `out`; 0x1040000 when no object could be made.
  TStatus Open(CFileObject** out, const SFileNameRecord& name);
  // 0; 0x1090000 when the object is not registered.
  TStatus Close(CFileObject* file);
  // 0; 0x1080000 for a null `out`; 0x10e0000 when not found.
  TStatus Find(CFileObject** out, const std::string& name);

  // Called by every file object's constructor and destructor.
  static void Register(CFileObject* file);
  static void Unregister(CFileObject* file);

 private:
  CFileManager() = default;
  struct SEntry {
    CFileObject* file;
    int uses;
  };
  SEntry* Lookup(const std::string& name);
  SEntry* Lookup(const CFileObject* file);

  Os::CLock m_Lock;
  std::list<SEntry> m_Files;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
