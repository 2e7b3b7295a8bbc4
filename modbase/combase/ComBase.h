// The ComBase registry: the service layer's central objects (service
// dispatcher, ComLink SCSM, DNP3 front end) register under a fixed id and
// are told once, when the partner they depend on has registered.
// Registration runs during the start on the main task and in the protocol
// start functions; it takes no lock.
#pragma once

#include <cstdint>

namespace IEC61850 {
class IServiceAccess;
}

namespace KOR_COM::Types {

class CObserverBase {
 public:
  CObserverBase(const char* name, std::int32_t registrationId, std::int32_t instance = 0, std::int32_t kind = 0,
                IEC61850::IServiceAccess* owner = nullptr)
      : m_Name(name), m_RegistrationId(registrationId), m_Instance(instance), m_Kind(kind), m_Owner(owner) {}
  virtual ~CObserverBase() = default;
  virtual void Notify(std::int32_t first, std::int32_t second) = 0;
  // Same name text (both given), instance, kind and registration id.
  virtual bool IsSame(const CObserverBase& other) const;

  const char* m_Name;
  std::int32_t m_RegistrationId;
  std::int32_t m_Instance;
  std::int32_t m_Kind;
  IEC61850::IServiceAccess* m_Owner;
};

}  // namespace KOR_COM::Types

namespace ComBase {

// 0; -1 null observer or no memory; -2 registration id outside 0 to 7.
int RegisterObserver(KOR_COM::Types::CObserverBase* observer, std::int32_t partner, std::int32_t value);
// 0, or -1 when null or not registered.
int UnregisterObserver(KOR_COM::Types::CObserverBase* observer);
// The access interface of the owner of the observer registered with id 3; null.
IEC61850::IServiceAccess* GetDispatcherObserver();

}  // namespace ComBase
