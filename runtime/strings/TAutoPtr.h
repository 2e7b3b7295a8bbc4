// General::TAutoPtr: owning pointer with an owner flag.
#pragma once

namespace General {

template <typename T>
class TAutoPtr {
 public:
  explicit TAutoPtr(T* object = nullptr) : m_Object(object), m_Owner(object != nullptr) {}
  TAutoPtr(const TAutoPtr&) = delete;
  TAutoPtr& operator=(const TAutoPtr&) = delete;
  ~TAutoPtr() { Reset(nullptr); }

  // Deletes the owned object, then holds (and owns) the new one.
  void Reset(T* object) {
    if (m_Owner && m_Object != nullptr && m_Object != object) delete m_Object;
    m_Object = object;
    m_Owner = object != nullptr;
  }

  // Gives the object up without deleting it.
  T* Release() {
    T* object = m_Object;
    m_Owner = false;
    m_Object = nullptr;
    return object;
  }

  T* Get() const { return m_Object; }
  T* operator->() const { return m_Object; }
  T& operator*() const { return *m_Object; }
  bool IsOwner() const { return m_Owner; }

 private:
  T* m_Object;
  bool m_Owner;
};

}  // namespace General
