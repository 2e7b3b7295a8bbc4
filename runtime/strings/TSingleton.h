// Singleton holders.
//
// TSingleton<T, consumerId, poolId>::GetInstance creates T with the memory
// manager's operator new on the first call (retrying on later calls while the
// allocation fails) and answers the same object afterwards. The first call is
// made during the start sequence, before other tasks can race for it.
//
// TSingleInstance<T>: a base of T; the object registers itself on
// construction and GetInstance answers it.
#pragma once

#include "CallError.h"
#include "MemMgmt.h"
#include "TypeName.h"

namespace General {

template <typename T, int ConsumerId, int PoolId>
class TSingleton {
 public:
  static T* GetInstance() {
    if (s_Instance == nullptr) {
      s_Instance = new (ConsumerId, PoolId) T();
      if (s_Instance == nullptr) {
        struct STag {};
        ReportFunctionLine(1, InstanceName<T, STag>("General::TSingleton<", ">::GetInstance"), 93);
      }
    }
    return s_Instance;
  }

  // Deletes the instance; a later GetInstance makes a new one.
  static void Destroy() {
    T* instance = s_Instance;
    s_Instance = nullptr;
    delete instance;
  }

 private:
  static inline T* s_Instance = nullptr;
};

template <typename T>
class TSingleInstance {
 public:
  static T* GetInstance() {
    if (s_Instance == nullptr) {
      struct STag {};
      ReportFunctionLine(1, InstanceName<T, STag>("General::TSingleInstance<", ">::GetInstance"), 109);
    }
    return s_Instance;
  }

 protected:
  TSingleInstance() {
    s_Instance = static_cast<T*>(this);
  }
  ~TSingleInstance() {
    if (s_Instance == static_cast<T*>(this)) s_Instance = nullptr;
  }
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

 private:
  static inline T* s_Instance = nullptr;
};

}  // namespace General
