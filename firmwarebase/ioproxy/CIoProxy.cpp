#include "CIoProxy.h"

#include <cstring>

#include "CDynFsUserComponent.h"

namespace FirmwareBase::FileSystem {

CIoProxyBase::~CIoProxyBase() { Os::ReportError(960, 0, 100, "ERROR, CIoProxyBase destructor must not be called!"); }

int CIoProxyBase::Register(const char* fileName) { return CProxyTable::GetInstance().Register(fileName, this); }
int CIoProxyBase::Open(int&, uint32_t, uint32_t) { return -1; }
int CIoProxyBase::Read(int, uint8_t*, uint32_t) { return -1; }
int CIoProxyBase::Write(int, const uint8_t*, uint32_t) { return -1; }
int CIoProxyBase::Ioctl(int, uint32_t, uintptr_t) { return -1; }
int CIoProxyBase::Close(int) { return -1; }

CProxyTable::CProxyTable()
    : m_Rows{{"/dynfs/virtual/sys/log/Event.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Fault.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Operational.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/User.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/History.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Boot.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Startup.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Config.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Service.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Security.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/Com.Log", "Log", nullptr, -1},
             {"/dynfs/virtual/sys/log/DevDiag.Log", "Log", nullptr, -1},
             {"/dynfs/test/dynfile.LOG", "Log", nullptr, -1}} {}

CProxyTable& CProxyTable::GetInstance() {
  static CProxyTable* s_table = new CProxyTable;
  return *s_table;
}

bool CProxyTable::Init() {
  Os::CScopedLock guard(m_Lock);
  bool ok = true;
  for (int i = 0; i < kRows; ++i) {
    m_Rows[i].contextIndex = m_Rows[i].contextId != nullptr ? CDynFsUserComponent::FindContext(m_Rows[i].contextId) : -1;
    if (m_Rows[i].contextIndex < 0) {
      Os::ReportError(621, 0, 100, "proxyEntry %d pProxyContextIdStr %s", i,
                      m_Rows[i].contextId != nullptr ? m_Rows[i].contextId : "NULL");
      ok = false;
    }
  }
  return ok;
}

int CProxyTable::Register(const char* fileName, CIoProxyBase* proxy) {
  Os::CScopedLock guard(m_Lock);
  if (fileName == nullptr || proxy == nullptr) {
    const char* shown = fileName != nullptr ? std::strrchr(fileName, '/') : nullptr;
    Os::ReportError(620, 0, 100, "m_ProxyTable %#lx pProxiedFileName %s pProxyObj %#lx",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
                    shown != nullptr ? shown : (fileName != nullptr ? fileName : "NULL"),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(proxy)));
    return -1;
  }
  int row = -1;
  for (int i = 0; i < kRows; ++i) {
    if (m_Rows[i].proxy == nullptr && std::strcmp(m_Rows[i].fileName, fileName) == 0) {
      row = i;
      break;
    }
  }
  if (row < 0) {
    Os::ReportError(619, 0, 100, "pProxiedFileName: %s", fileName);
    return -1;
  }
  if (CDynFsUserComponent::GetInstance().RegisterFile(m_Rows[row].contextIndex, row, fileName) != 0) {
    Os::ReportError(618, 0, 100, "pProxiedFileName: %s", fileName);
    return -1;
  }
  m_Rows[row].proxy = proxy;
  return 0;
}

int CProxyTable::GetProxy(int row, CIoProxyBase*& proxy) {
  Os::CScopedLock guard(m_Lock);
  proxy = nullptr;
  if (row < 0 || row >= kRows) return -1;
  proxy = m_Rows[row].proxy;
  return 0;
}

void CProxyTable::ClearForTest() {
  Os::CScopedLock guard(m_Lock);
  for (auto& r : m_Rows) r.proxy = nullptr;
}

}  // namespace FirmwareBase::FileSystem
