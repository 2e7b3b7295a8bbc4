#include "CSharedData.h"

#include <cstring>

#include "CTaskController.h"
#include "SharedData.h"

namespace General {

namespace {
void SetError(int code) { CTaskController::GetInstance()->SetError(code); }
}  // namespace

void CSharedData::Fail(int code) {
  m_Address = nullptr;
  m_Size = 0;
  SetError(code);
}

int CSharedData::Open(const char* name, std::size_t size, void** address, bool* created, bool option) {
  if (name == nullptr || std::strlen(name) >= 32) {
    Fail(1601);
    return -1;
  }
  if (m_Open) {
    if (m_Address == nullptr) {
      Fail(1605);
      return -1;
    }
    if (address != nullptr) *address = m_Address;
    if (created != nullptr) *created = m_Created;
    return 0;
  }
  void* mapped = nullptr;
  Platform::SD_ID id = Platform::sdOpen(name, 0, 0, size, 0, Platform::SD_ATTR_RW, &mapped);
  if (id != 0 && mapped != nullptr) {
    m_Region = id;
    m_Address = mapped;
    m_Open = true;
    m_Created = false;
    m_Size = 0;
  } else {
    id = Platform::sdOpen(name, option ? 2 : 1, Platform::OM_CREATE, size, 0, Platform::SD_ATTR_RW, &mapped);
    if (id == 0 || mapped == nullptr) {
      Fail(1602);
      return -1;
    }
    Platform::Abi::SSdInfo info{};
    if (Platform::sdInfoGet(id, &info) != Platform::OK) {
      Fail(1604);
      return -1;
    }
    m_Region = id;
    m_Address = mapped;
    m_Open = true;
    m_Created = true;
    m_Size = static_cast<std::size_t>(info.size);
  }
  if (address != nullptr) *address = m_Address;
  if (created != nullptr) *created = m_Created;
  return 0;
}

std::size_t CSharedData::GetSize() {
  if (!m_Open || m_Region == 0) {
    Fail(1605);
    return 0;
  }
  Platform::Abi::SSdInfo info{};
  if (Platform::sdInfoGet(m_Region, &info) != Platform::OK) {
    Fail(1604);
    return 0;
  }
  m_Size = static_cast<std::size_t>(info.size);
  return m_Size;
}

void CSharedData::Close() {
  m_Region = 0;
  m_Size = 0;
  m_Address = nullptr;
  m_Open = false;
  m_Created = false;
}

}  // namespace General
