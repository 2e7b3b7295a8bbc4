#include "ComBase.h"

#include <cstring>
#include <list>
#include <new>

#include "CallError.h"
#include "Platform.h"

namespace KOR_COM::Types {

bool CObserverBase::IsSame(const CObserverBase& other) const {
  return m_Name != nullptr && other.m_Name != nullptr && std::strcmp(m_Name, other.m_Name) == 0 &&
         m_Instance == other.m_Instance && m_Kind == other.m_Kind && m_RegistrationId == other.m_RegistrationId;
}

}  // namespace KOR_COM::Types

namespace ComBase {

namespace {
using KOR_COM::Types::CObserverBase;

struct SObserverRecord {
  std::int32_t partner;
  std::int32_t value;
  std::int32_t kind;
  bool notified;
  CObserverBase* observer;
};

constexpr int kIds = 8;
const char* const kRegistrants[kIds] = {
    "[ComBase Registration ERROR! Please set your own registration ID!!]",
    "[ComBase requested for registration to the ComBase]",
    "[SCSM requested for registration to the ComBase]",
    "[DISPATCHER7_2 requested for registration to the ComBase]",
    "[IECCLIENT requested for registration to the ComBase]",
    "[HLD requested for registration to the ComBase]",
    "[HMISCSM requested for registration to the ComBase]",
    ""};
const char* const kPartners[kIds] = {"[No notification needed]", "ComBase", "SCSM", "Dispatcher7_2",
                                     "IECCLIENT", "HLD", "HMISCSM", ""};

std::uint32_t g_Mask = 0;

std::list<SObserverRecord>& Records() {
  static std::list<SObserverRecord> records;
  return records;
}

void NotificationPass() {
  for (SObserverRecord& r : Records()) {
    if (r.notified || r.partner <= 0 || r.partner >= kIds || (g_Mask & (1u << r.partner)) == 0) continue;
    r.observer->Notify(0, 0);
    r.notified = true;
  }
}
}  // namespace

int RegisterObserver(CObserverBase* observer, std::int32_t partner, std::int32_t value) {
  if (observer == nullptr) {
    CallError(1104, 0, 100, "Registration to the ComBase with NULL pointer!");
    return -1;
  }
  const std::int32_t id = observer->m_RegistrationId;
  if (id < 0 || id >= kIds) {
    CallError(1103, 0, 100, "ComBase Registration ERROR: Wrong observer ID! Desired Com-Partner:%d", partner);
    return -2;
  }
  TracePrintf("%s", kRegistrants[id]);
  if (partner == 0) TracePrintf("[..and NO notification is needed]");
  else TracePrintf("[..and wants to be notified if %s appears ]", partner > 0 && partner < kIds ? kPartners[partner] : "");
  try {
    Records().push_back(SObserverRecord{partner, value, observer->m_Kind, false, observer});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  g_Mask |= 1u << id;
  NotificationPass();
  return 0;
}

int UnregisterObserver(CObserverBase* observer) {
  if (observer == nullptr) return -1;
  for (auto it = Records().begin(); it != Records().end(); ++it) {
    if (!it->observer->IsSame(*observer)) continue;
    Records().erase(it);
    if (observer->m_RegistrationId >= 0 && observer->m_RegistrationId < kIds)
      g_Mask &= ~(1u << observer->m_RegistrationId);
    return 0;
  }
  return -1;
}

IEC61850::IServiceAccess* GetDispatcherObserver() {
  for (const SObserverRecord& r : Records())
    if (r.observer->m_RegistrationId == 3) return r.observer->m_Owner;
  return nullptr;
}

}  // namespace ComBase
