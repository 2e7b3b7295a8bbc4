#pragma once

namespace General {

// A named pipe device (created and deleted here; the caller keeps the name).
class CPipeDevice {
 public:
  CPipeDevice() : m_Name(nullptr) {}
  CPipeDevice(const char* name, int messages, int bytes);
  ~CPipeDevice() { Delete(); }
  CPipeDevice(const CPipeDevice&) = delete;
  CPipeDevice& operator=(const CPipeDevice&) = delete;
  bool Create(const char* name, int messages, int bytes);
  bool Delete();
  const char* GetName() const { return m_Name; }

 private:
  const char* m_Name;
};

}  // namespace General
