// General::TPointer: holder of a reference-counted object.
//
// The held object counts its holders through IncRef/DecRef (which answer the
// new count); the holder deletes it when the count reaches 0. Counting is not
// synchronised: objects reached by several tasks are guarded by their users.
#pragma once

#include "CallError.h"
#include "TypeName.h"

namespace General {

template <typename T>
class TPointer {
 public:
  TPointer() : m_Object(nullptr) {}
  explicit TPointer(T* object) : m_Object(nullptr) { Attach(object); }
  TPointer(const TPointer& other) : m_Object(other.m_Object) {
    if (m_Object != nullptr) m_Object->IncRef();
  }
  ~TPointer() { Release(); }

  TPointer& operator=(const TPointer& other) {
    AssignBody(other.m_Object);
    return *this;
  }

  void Attach(T* object) {
    m_Object = object;
    if (m_Object != nullptr) m_Object->IncRef();
  }

  // Gives up this holder's count; deletes the object at 0.
  void Release() {
    if (m_Object == nullptr) return;
    if (m_Object->DecRef() == 0) {
      T* object = m_Object;
      m_Object = nullptr;
      delete object;
    }
  }

  void AssignBody(T* object) {
    if (object == m_Object) return;
    Release();
    m_Object = object;
    if (m_Object != nullptr) m_Object->IncRef();
  }

  // True when this is the only holder. Otherwise gives up this holder's
  // count (the others keep the object), empties itself and answers false.
  bool KeepIfUnique() {
    if (m_Object == nullptr) return false;
    if (m_Object->GetRefCount() == 1) return true;
    m_Object->DecRef();
    m_Object = nullptr;
    return false;
  }

  T* operator*() {
    if (m_Object == nullptr) ReportFunctionLine(1, Name(), 147);
    return m_Object;
  }
  const T* operator*() const {
    if (m_Object == nullptr) ReportFunctionLine(1, Name(), 162);
    return m_Object;
  }

  T* Get() const { return m_Object; }
  T* GetRaw() const { return m_Object; }

 private:
  struct SOperatorStar {};
  static const char* Name() {
    return InstanceName<T, SOperatorStar>("General::TPointer<", " >::operator *");
  }

  T* m_Object;
};

}  // namespace General
