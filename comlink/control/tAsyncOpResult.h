// The outcome of one step of an asynchronous operate: state, kind of
// outcome, AddCause and service error, four 32-bit words in this order. A
// new record holds 0, 0, 17, 0.
#pragma once

#include <cstdint>

enum EAsyncOpState : std::int32_t {
  SS_NotSet = 0,
  SS_Initialized = 1,
  SS_Pending = 2,
  SS_Completed = 3,
  SS_Error = 4,
};

struct tAsyncOpResult {
  enum EKind : std::int32_t { kUnset = 0, kPositive = 1, kAddCause = 2, kServiceError = 3 };
  static constexpr std::int32_t kDefaultAddCause = 17;

  std::int32_t m_State = SS_NotSet;
  std::int32_t m_Kind = kUnset;
  std::int32_t m_AddCause = kDefaultAddCause;
  std::int32_t m_ServiceError = 0;

  tAsyncOpResult() = default;
  void Assign(const tAsyncOpResult& other) {
    m_State = other.m_State;
    m_Kind = other.m_Kind;
    m_AddCause = other.m_AddCause;
    m_ServiceError = other.m_ServiceError;
  }
  void SetPositive() {
    m_State = SS_Completed;
    m_Kind = kPositive;
  }
  void SetAddCause(std::int32_t addCause) {
    m_State = SS_Error;
    m_Kind = kAddCause;
    m_AddCause = addCause;
  }
  void SetServiceError(std::int32_t error) {
    m_State = SS_Error;
    m_Kind = kServiceError;
    m_ServiceError = error;
  }
};
