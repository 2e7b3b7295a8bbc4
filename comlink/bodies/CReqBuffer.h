// IEC61850::CReqBuffer and the plain request bodies: data values, setting
// groups, views and data sets. A request is the parameter record a front end
// fills and the writer of the telegram body that carries it.
//
// Write(buffer, position): writes GetSize() bytes at buffer + *position
// (the caller provides them) and advances the position; 0, or -1 for a null
// buffer or an empty object reference (nothing written then).
// Read(buffer, length, position): reads the body at buffer + *position
// without passing buffer + length; 0, or -1 (position unchanged) for a null
// buffer, a body cut short, a length field that does not fit, or a list
// entry that does not read.
//
// Base body (40 bytes): i32 body pair first, i32 body pair second, 32-byte
// object reference. Variable-length bodies open with a u32 total length that
// counts itself. Every request object is allocated under COM_ACSI72 /
// FixedBlock_C by its creator.
#pragma once

#include <cstdint>

#include "AcsiBodyTypes.h"

namespace IEC61850 {

class CReqBuffer {
 public:
  static constexpr int kBaseSize = 40;

  CReqBuffer() = default;
  virtual ~CReqBuffer() = default;
  CReqBuffer(const CReqBuffer&) = delete;
  CReqBuffer& operator=(const CReqBuffer&) = delete;

  virtual int Write(std::uint8_t* buffer, int* position);
  virtual int Read(const std::uint8_t* buffer, int length, int* position);
  virtual int GetSize();

  int SetObjectReference(const tCompressedPath& path) { return m_ObjectReference.Set(path); }
  tCompressedPath GetObjectReference() const { return m_ObjectReference.Get(); }
  const CObjectReference& GetObjectReferenceField() const { return m_ObjectReference; }
  void SetBodyPair(std::int32_t first, std::int32_t second) { m_BodyPair = {first, second}; }
  const SBodyPair& GetBodyPair() const { return m_BodyPair; }

 protected:
  // The 40-byte base; -1 (nothing written) without object reference.
  int WriteBase(std::uint8_t* buffer, int* position) const;
  bool ReadBase(Body::CBodyIn& in);
  // Copies the reference of another request when it has one.
  void CopyObjectReference(const CReqBuffer& other);

 private:
  CObjectReference m_ObjectReference;
  SBodyPair m_BodyPair;
};

// Object reference and functional constraint (the string id of its name).
class CRwObjRef_FC : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 4; }
  void SetFC(std::int32_t fc) { m_FC = fc; }
  std::int32_t GetFC() const { return m_FC; }

 private:
  std::int32_t m_FC = 0;
};

// View read: base, FC, 8-bit view selector.
class CGetViewDataValues : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 5; }
  void SetViewSelector(std::uint8_t selector) { m_ViewSelector = selector; }
  std::uint8_t GetViewSelector() const { return static_cast<std::uint8_t>(m_ViewSelector); }
  void SetFC(std::int32_t fc) { m_FC = fc; }
  std::int32_t GetFC() const { return m_FC; }

 private:
  std::uint32_t m_ViewSelector = 0;
  std::int32_t m_FC = 0;
};

// SETDATAVALUES / SETSGVALUES: length, base, FC, flag, value list (owned).
class CSetSGOrDataValuesReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override;
  void SetFC(std::int32_t fc) { m_FC = fc; }
  std::int32_t GetFC() const { return m_FC; }
  void SetFlag(std::uint8_t flag) { m_Flag = flag; }
  std::uint8_t GetFlag() const { return m_Flag; }
  CValueList& GetValues() { return m_Values; }

 private:
  std::int32_t m_FC = 0;
  std::uint8_t m_Flag = 0;
  CValueList m_Values;
};

// SETVIEWDATAVALUES / SETVIEWSGVALUES: length, base, FC, view selector, flag, values.
class CSetViewDataValues : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override;
  void SetFC(std::int32_t fc) { m_FC = fc; }
  std::int32_t GetFC() const { return m_FC; }
  void SetViewSelector(std::uint8_t selector) { m_ViewSelector = selector; }
  std::uint8_t GetViewSelector() const { return static_cast<std::uint8_t>(m_ViewSelector); }
  void SetFlag(std::uint8_t flag) { m_Flag = flag; }
  std::uint8_t GetFlag() const { return m_Flag; }
  CValueList& GetValues() { return m_Values; }

 private:
  std::int32_t m_FC = 0;
  std::uint32_t m_ViewSelector = 0;
  std::uint8_t m_Flag = 0;
  CValueList m_Values;
};

// SELECTACTIVESG / SELECTEDITSG: base, 8-bit setting group number.
class CSelectActiveOrEditSGReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 1; }
  void SetSGNumber(std::uint8_t number) { m_SGNumber = number; }
  std::uint8_t GetSGNumber() const { return m_SGNumber; }

 private:
  std::uint8_t m_SGNumber = 0;
};

// CREATEDATASET: length, base (data-set reference), count, members as
// 40-byte base bodies (owned plain requests).
class CCreateDataSetReq : public CReqBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return 48 + kBaseSize * static_cast<int>(m_Members.GetCount()); }
  TOwnedList<CReqBuffer>& GetMembers() { return m_Members; }

 private:
  TOwnedList<CReqBuffer> m_Members;
};

// Requests that no telegram carries: writer and reader refuse, size 0.
class CNotCarriedReq : public CReqBuffer {
 public:
  int Write(std::uint8_t*, int*) override { return -1; }
  int Read(const std::uint8_t*, int, int*) override { return -1; }
  int GetSize() override { return 0; }
};
class CGetGoReferenceReq : public CNotCarriedReq {};
class CGetGoElemNumberReq : public CNotCarriedReq {};
class CSetDataSetValuesReq : public CNotCarriedReq {};

}  // namespace IEC61850
