// IEC61850::CRespBuffer and the data-value, data-definition and directory
// response bodies. A response carries the outcome of a call (service error
// and negative flag) and what the main board returned; it is the reader of
// the answer's body. Write/Read/GetSize follow the contract of CReqBuffer.
//
// Base body (16 bytes): i32 body pair first, i32 body pair second, i32
// service error, i32 negative flag. Variable-length bodies open with a u32
// total length; their writer patches it (and the list count) with what was
// written. The reference count is kept by the response holder of the call
// records; it is atomic because the caller and the link tasks share it.
#pragma once

#include <atomic>
#include <cstdint>

#include "AcsiBodyTypes.h"

namespace IEC61850 {

class CRespBuffer {
 public:
  static constexpr int kBaseSize = 16;

  CRespBuffer() = default;
  virtual ~CRespBuffer() = default;
  CRespBuffer(const CRespBuffer&) = delete;
  CRespBuffer& operator=(const CRespBuffer&) = delete;

  virtual int Write(std::uint8_t* buffer, int* position);
  virtual int Read(const std::uint8_t* buffer, int length, int* position);
  virtual int GetSize();

  std::int32_t GetServiceError() const { return m_ServiceError; }
  void SetServiceError(std::int32_t error) { m_ServiceError = error; }
  std::int32_t* GetServiceErrorRef() { return &m_ServiceError; }
  bool IsNegative() const { return m_Negative != 0; }
  void SetNegative(bool negative) { m_Negative = negative ? 1 : 0; }
  bool IsPositive() const { return m_Negative == 0; }
  void SetResult(std::int32_t error, bool negative) {
    m_ServiceError = error;
    SetNegative(negative);
  }
  const SBodyPair& GetBodyPair() const { return m_BodyPair; }
  void SetBodyPair(std::int32_t first, std::int32_t second) { m_BodyPair = {first, second}; }

  // Reference count of the holders: IncRef answers the new count, DecRef too.
  std::int32_t IncRef() { return ++m_RefCount; }
  std::int32_t DecRef() { return --m_RefCount; }
  std::int32_t GetRefCount() const { return m_RefCount; }

 protected:
  int WriteBase(std::uint8_t* buffer, int* position) const;
  bool ReadBase(Body::CBodyIn& in);

 private:
  SBodyPair m_BodyPair;
  std::int32_t m_ServiceError = 0;
  std::int32_t m_Negative = 0;
  std::atomic<std::int32_t> m_RefCount{0};
};

// GETDATAVALUES and the view reads: length, base, value list (owned).
class CGetDataValResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return 24 + static_cast<int>(ValueListSize(m_Values)); }
  CValueList& GetValues() { return m_Values; }

 private:
  CValueList m_Values;
};

// GETSGVALUES: the same body.
class CGetSGValuesResp : public CGetDataValResp {};

// GETALLDATAVALUES: length, base, object reference, value list.
class CGetAllDataValuesResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  // Drops empty entries of the list while it sums.
  int GetSize() override;
  int SetObjectReference(const tCompressedPath& path) { return m_ObjectReference.Set(path); }
  tCompressedPath GetObjectReference() const { return m_ObjectReference.Get(); }
  CValueList& GetValues() { return m_Values; }

 private:
  CObjectReference m_ObjectReference;
  CValueList m_Values;
};

// One data-attribute definition: three u32 values (12 bytes).
class CDaDefinition {
 public:
  virtual ~CDaDefinition() = default;
  virtual int Write(std::uint8_t* buffer, int* position);
  virtual int Read(const std::uint8_t* buffer, int length, int* position);
  virtual int GetSize() { return 12; }
  void SetValue(int index, std::uint32_t value) {
    if (index >= 0 && index < 3) m_Values[index] = value;
  }
  std::uint32_t GetValue(int index) const { return index >= 0 && index < 3 ? m_Values[index] : 0; }

 private:
  std::uint32_t m_Values[3] = {0, 0, 0};
};

// GETDATADEFINITION: length, base, two u32 values, count, definitions.
class CGetDataDefinitionResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return 32 + 12 * static_cast<int>(m_Definitions.GetCount()); }
  void SetValue(int index, std::uint32_t value) {
    if (index >= 0 && index < 2) m_Values[index] = value;
  }
  std::uint32_t GetValue(int index) const { return index >= 0 && index < 2 ? m_Values[index] : 0; }
  TOwnedList<CDaDefinition>& GetDefinitions() { return m_Definitions; }

 private:
  std::uint32_t m_Values[2] = {0, 0};
  TOwnedList<CDaDefinition> m_Definitions;
};

// Responses that no telegram carries: writer and reader refuse.
class CNotCarriedResp : public CRespBuffer {
 public:
  int Write(std::uint8_t*, int*) override { return -1; }
  int Read(const std::uint8_t*, int, int*) override { return -1; }
  int GetSize() override { return 0; }
};

class CGetDataSetValuesResp : public CNotCarriedResp {
 public:
  CValueList& GetValues() { return m_Values; }
  int SetObjectReference(const tCompressedPath& path) { return m_ObjectReference.Set(path); }

 private:
  CValueList m_Values;
  CObjectReference m_ObjectReference;
};
class CGetDataSetDirectoryResp : public CNotCarriedResp {
 public:
  TOwnedList<tCompressedPath>& GetMembers() { return m_Members; }

 private:
  TOwnedList<tCompressedPath> m_Members;
};
class CGetGoReferenceResp : public CNotCarriedResp {
 public:
  TOwnedList<tCompressedPath>& GetReferences() { return m_References; }

 private:
  CObjectReference m_First;
  CObjectReference m_Second;
  std::uint32_t m_Value = 0;
  TOwnedList<tCompressedPath> m_References;
};
class CGetFileResp : public CNotCarriedResp {
 private:
  std::uint32_t m_Value = 0;
};
class CGetGoElemNumberResp : public CNotCarriedResp {};
class CGetFileAttrValuesResp : public CNotCarriedResp {};
class CGetDataDirectoryResp : public CNotCarriedResp {};

}  // namespace IEC61850
