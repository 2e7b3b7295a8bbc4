#include "CGooseIfHolder.h"

namespace SNMP {

namespace {
CGooseIfHolder g_Holder;
}  // namespace

CGooseIfHolder& CGooseIfHolder::GetInstance() { return g_Holder; }

bool CGooseIfHolder::SetInterface(ISNMPGoose* goose) {
  if (goose == nullptr) return false;
  ISNMPGoose* expected = nullptr;
  return m_Interface.compare_exchange_strong(expected, goose) || expected == goose;
}

}  // namespace SNMP
