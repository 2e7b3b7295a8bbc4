// Base of the agents of the IEC 61850 diagnosis: each agent owns one folder
// below the protocol node "IEC61850_8_1" and a fixed number of slots whose
// fields the diagnosis variables refer to. The tree and the slots live for
// the process; nothing is removed from the tree.
#pragma once

#include <cstdint>

#include "CWatchAgent.h"

namespace MMS {

class CIec61850DiagBase {
 public:
  CIec61850DiagBase() = default;
  virtual ~CIec61850DiagBase() = default;
  CIec61850DiagBase(const CIec61850DiagBase&) = delete;
  CIec61850DiagBase& operator=(const CIec61850DiagBase&) = delete;

  // Builds the agent's folder and slots below parent: 0, or -1 when the
  // folder or a slot could not be made. The base has nothing to build.
  virtual int Init(ServiceSystem::CWatchAgent* parent) {
    (void)parent;
    return -1;
  }
  bool IsInitialised() const { return m_Initialised; }
  ServiceSystem::CWatchAgent* GetFolder() const { return m_Folder; }

 protected:
  // The child folder name of parent, found or made; null when it could not
  // be made (the tree answers the parent then).
  static ServiceSystem::CWatchAgent* MakeFolder(ServiceSystem::CWatchAgent* parent, const char* name);
  // The slot folder "<prefix><number>" below parent (numbers count from 1).
  static ServiceSystem::CWatchAgent* MakeSlotFolder(ServiceSystem::CWatchAgent* parent, const char* prefix,
                                                    std::uint32_t number);
  // Reference variables on a slot field, allocated for the process; false
  // when one could not be allocated.
  static bool TextVar(ServiceSystem::CWatchAgent* folder, const char* name, const char* text);
  static bool IntVar(ServiceSystem::CWatchAgent* folder, const char* name, std::int32_t* value);
  static bool UIntVar(ServiceSystem::CWatchAgent* folder, const char* name, std::uint32_t* value);
  // Copies text into a field of size bytes, cut and NUL-terminated.
  static void CopyText(char* to, std::uint32_t size, const char* from);

  ServiceSystem::CWatchAgent* m_Folder = nullptr;
  bool m_Initialised = false;
};

}  // namespace MMS
