#include "CModuleArguments.h"

#include <cstring>

#include "MemMgmt.h"

namespace KOR_COM::ModBase {

CModuleArguments* CModuleArguments::GetInstance() {
  static CModuleArguments* instance = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) CModuleArguments;
  return instance;
}

void CModuleArguments::Store(int argc, char** argv) {
  *this = CModuleArguments();
  if (argv != nullptr && argc >= 1 && argv[0] != nullptr) m_ProgramName = argv[0];
  if (argv == nullptr || argc < 2) return;
  m_HasArguments = true;
  m_Count = argc - 1 < kMaxArguments ? argc - 1 : kMaxArguments;
  for (int i = 0; i < m_Count; ++i) m_Arguments[i] = argv[i + 1];
}

const char* CModuleArguments::GetArgument(int index) const {
  return index >= 0 && index < kMaxArguments ? m_Arguments[index] : nullptr;
}

const char* CModuleArguments::Find(const char* text) const {
  for (int i = 0; text != nullptr && i < m_Count; ++i) {
    if (m_Arguments[i] != nullptr && std::strcmp(m_Arguments[i], text) == 0) return m_Arguments[i];
  }
  return nullptr;
}

const char* CModuleArguments::FindContaining(const char* text) const {
  for (int i = 0; text != nullptr && i < m_Count; ++i) {
    if (m_Arguments[i] != nullptr && std::strstr(m_Arguments[i], text) != nullptr) return m_Arguments[i];
  }
  return nullptr;
}

}  // namespace KOR_COM::ModBase
