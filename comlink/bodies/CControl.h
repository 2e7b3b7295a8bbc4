// Control bodies: CCtlModelReq (SELECTWITHVALUE, CANCEL, OPERATE,
// COMMANDTERMINATION, TIMEACTIVATEDOPERATE), CCtlModelResp (their answer and
// the body of a command termination) and CSelectResp (SELECT's answer).
//
// Request (143): base 40, u8 ctlVal type, 8 bytes ctlVal value, 65 bytes
// orIdent, u8 orCat, u32 user info, u32 command-termination registration id,
// u8 ctlNum, 8-byte operTm, u8 operTm present, 8-byte T, u8 check flags
// (0x01 synchrocheck, 0x02 interlock check, 0x04 test), u8 spare.
// Response (159): base 16, 32-byte object reference, the request's fields
// from ctlVal to the check flags, i32 AddCause, u8 command termination
// follows, u32 connection id. Select response (52): base 16, i32 AddCause,
// 32-byte object reference.
#pragma once

#include <cstdint>

#include "CReqBuffer.h"
#include "CRespBuffer.h"

namespace IEC61850 {

struct SCtlVal {
  std::uint32_t m_Type = 1;
  std::uint8_t m_Value[8] = {};
};

struct SOrigin {
  static constexpr int kOrIdentSize = 65;
  std::uint8_t m_OrIdent[kOrIdentSize] = {};
  std::uint32_t m_OrCat = 0;
};

// The control fields shared by request and response.
struct SControlFields {
  static constexpr std::uint8_t kSynchroCheck = 0x01;
  static constexpr std::uint8_t kInterlockCheck = 0x02;
  static constexpr std::uint8_t kTest = 0x04;

  SCtlVal m_CtlVal;
  SOrigin m_Origin;
  std::uint32_t m_UserInfo = 0;
  std::uint32_t m_CmdTermRegId = 0;
  std::uint8_t m_CtlNum = 0;
  CUtcTimeStamp m_OperTm = CUtcTimeStamp(0, 0);
  bool m_OperTmPresent = false;
  CUtcTimeStamp m_T = CUtcTimeStamp(0, 0);
  std::uint8_t m_Check = 0;

  static constexpr int kWireSize = 102;
  void Write(std::uint8_t* buffer, int* position) const;
  bool Read(Body::CBodyIn& in);
  void SetCheck(std::uint8_t bit, int flag) {
    m_Check = flag != 0 ? static_cast<std::uint8_t>(m_Check | bit) : static_cast<std::uint8_t>(m_Check & ~bit);
  }
};

class CCtlModelReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + SControlFields::kWireSize + 1; }
  // Copies reference and control fields, not the spare byte or the body pair.
  CCtlModelReq& operator=(const CCtlModelReq& other);

  void SetCtlVal(const SCtlVal& v) { m_Fields.m_CtlVal = v; }
  const SCtlVal& GetCtlVal() const { return m_Fields.m_CtlVal; }
  void SetOrigin(const SOrigin& o) { m_Fields.m_Origin = o; }
  const SOrigin& GetOrigin() const { return m_Fields.m_Origin; }
  // Copies 65 bytes from the address; null leaves orIdent unchanged.
  void SetOrIdent(const std::uint8_t* orIdent);
  void SetOrCat(std::uint32_t orCat) { m_Fields.m_Origin.m_OrCat = orCat; }
  void SetCtlNum(std::uint8_t n) { m_Fields.m_CtlNum = n; }
  std::uint8_t GetCtlNum() const { return m_Fields.m_CtlNum; }
  void SetT(const CUtcTimeStamp& t) { m_Fields.m_T = t; }
  const CUtcTimeStamp& GetT() const { return m_Fields.m_T; }
  void SetOperTm(const CUtcTimeStamp& t) {
    m_Fields.m_OperTm = t;
    m_Fields.m_OperTmPresent = true;
  }
  const CUtcTimeStamp& GetOperTm() const { return m_Fields.m_OperTm; }
  bool HasOperTm() const { return m_Fields.m_OperTmPresent; }
  void SetUserInfo(std::uint32_t v) { m_Fields.m_UserInfo = v; }
  std::uint32_t GetUserInfo() const { return m_Fields.m_UserInfo; }
  void SetCmdTermRegId(std::uint32_t id) { m_Fields.m_CmdTermRegId = id; }
  std::uint32_t GetCmdTermRegId() const { return m_Fields.m_CmdTermRegId; }
  void SetTest(int flag) { m_Fields.SetCheck(SControlFields::kTest, flag); }
  bool GetTest() const { return (m_Fields.m_Check & SControlFields::kTest) != 0; }
  void SetSynchroCheck(int flag) { m_Fields.SetCheck(SControlFields::kSynchroCheck, flag); }
  bool GetSynchroCheck() const { return (m_Fields.m_Check & SControlFields::kSynchroCheck) != 0; }
  void SetInterlockCheck(int flag) { m_Fields.SetCheck(SControlFields::kInterlockCheck, flag); }
  bool GetInterlockCheck() const { return (m_Fields.m_Check & SControlFields::kInterlockCheck) != 0; }
  void SetSpare(std::uint8_t v) { m_Spare = v; }
  std::uint8_t GetSpare() const { return static_cast<std::uint8_t>(m_Spare); }
  const SControlFields& GetFields() const { return m_Fields; }

 private:
  SControlFields m_Fields;
  std::uint32_t m_Spare = 0;
};

class CCtlModelResp : public CRespBuffer {
 public:
  static constexpr std::int32_t kDefaultAddCause = 17;

  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + CObjectReference::kFieldSize + SControlFields::kWireSize + 9; }

  int SetObjectReference(const tCompressedPath& path) { return m_ObjectReference.Set(path); }
  tCompressedPath GetObjectReference() const { return m_ObjectReference.Get(); }
  SControlFields& GetFields() { return m_Fields; }
  const SControlFields& GetFields() const { return m_Fields; }
  const SCtlVal& GetCtlVal() const { return m_Fields.m_CtlVal; }
  const SOrigin& GetOrigin() const { return m_Fields.m_Origin; }
  std::uint8_t GetCtlNum() const { return m_Fields.m_CtlNum; }
  std::uint32_t GetUserInfo() const { return m_Fields.m_UserInfo; }
  std::uint32_t GetCmdTermRegId() const { return m_Fields.m_CmdTermRegId; }
  void SetCmdTermRegId(std::uint32_t id) { m_Fields.m_CmdTermRegId = id; }
  std::int32_t GetAddCause() const { return m_AddCause; }
  void SetAddCause(std::int32_t v) { m_AddCause = v; }
  bool HasCmdTerm() const { return m_CmdTermFollows; }
  void SetCmdTerm(bool on) { m_CmdTermFollows = on; }
  std::uint32_t GetConnectionId() const { return m_ConnectionId; }
  void SetConnectionId(std::uint32_t id) { m_ConnectionId = id; }

 private:
  CObjectReference m_ObjectReference;
  SControlFields m_Fields;
  std::int32_t m_AddCause = kDefaultAddCause;
  bool m_CmdTermFollows = false;
  std::uint32_t m_ConnectionId = 0;
};

class CSelectResp : public CRespBuffer {
 public:
  static constexpr std::int32_t kDefaultAddCause = 22;

  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 4 + CObjectReference::kFieldSize; }
  int SetObjectReference(const tCompressedPath& path) { return m_ObjectReference.Set(path); }
  tCompressedPath GetObjectReference() const { return m_ObjectReference.Get(); }
  std::int32_t GetAddCause() const { return m_AddCause; }
  void SetAddCause(std::int32_t v) { m_AddCause = v; }

 private:
  CObjectReference m_ObjectReference;
  std::int32_t m_AddCause = kDefaultAddCause;
};

}  // namespace IEC61850
