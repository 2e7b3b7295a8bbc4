// CDTT_Access: the cursor over one element of a value that lies in a value
// container or in an instance area of the database. It knows the value's
// type from the database: it counts the children of a data object,
// structure, functional-constraint part or array, moves to a child by number
// or by path, and offers typed getters and setters that refuse an element of
// another DTT type code. Every element it moves to must lie inside the value
// it was attached to; a row that would reach outside is not selected.
//
// Results are 0 for success and -1 for failure unless stated. A cursor
// belongs to one task; it takes no lock and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "CDTT_Quality.h"
#include "CDTT_Values.h"
#include "DTTPath.h"
#include "DttRecords.h"
#include "IDTT_Container.h"

namespace FirmwareBase {

struct SDTT_ElementRef {
  void* m_Value = nullptr;
  std::uint32_t m_Size = 0;
  std::uint32_t m_Type = 0;
  std::uint32_t m_Key = 0;
};

class CDTT_Access {
 public:
  using TAllocator = char* (*)(std::size_t size);

  CDTT_Access() = default;
  virtual ~CDTT_Access() = default;

  int Init(const IDTT_Container& container);
  int InitByRef(const SDTT_ElementRef& ref);

  // 1-based child index reached, 0 when not found (the cursor is then on the root).
  int GotoPath(const DTTPath& path);
  // n, 0 when the child cannot be selected or n is 0 (back on the root), -1
  // when n exceeds the child count.
  int GotoChild(std::uint32_t n);
  int GotoNextChild() { return GotoChild(m_ChildIndex + 1); }
  void* GotoPathTyped(const DTTPath& path, std::uint32_t type, int& error);

  std::uint32_t GetChildCount() const { return m_ChildCount; }
  std::uint32_t GetChildIndex() const { return m_ChildIndex; }
  std::uint32_t GetDepth() const { return m_Depth; }
  std::uint32_t GetType() const { return m_Current.m_Type; }
  std::uint32_t GetSize() const { return m_Current.m_Size; }
  void* GetDataPtr() const { return m_Root.m_Type != 0 ? m_Current.m_Value : nullptr; }
  std::uint32_t GetValKind() const { return m_ValKind; }
  std::uint32_t GetNameId() const;
  std::uint32_t GetFc() const;
  int GetRelativePath(DTTPath& out) const;

  int GetArrayCount(std::uint16_t& count) const;
  int GetTextRef(std::uint16_t out[2]) const;
  std::uint32_t GetConfigValue(std::uint32_t nameId) const;
  int GetEnumTypeId(int& id) const;
  int GetTypeRef(int& ref) const;
  int GetEnumKind(int& kind) const;
  int GetEnumText(std::uint32_t mask, std::uint32_t& out);
  int GetEnumTextRef(std::uint16_t out[2]);
  int SetEnumByText(std::uint32_t mask, std::uint32_t value);
  int GetText(char** out, TAllocator allocator) const;
  int SetText(std::uint32_t length, const char* chars);

  // Start (value pointer) and size of the part of a data object with one
  // functional constraint; null when there is none.
  void* GetFcPart(std::uint32_t fc, std::uint32_t& size, std::uint32_t& childIndex, int& error) const;
  // A new container of that part (key = root key, type 30), null when the
  // part is not found.
  IDTT_Container* CreateFcPartContainer(std::uint32_t fc, const Orvanta::Korvelan::Scl::tBinDataVarLength& path) const;

  int GetBool(bool& v) const;
  int SetBool(bool v);
  int GetInt8(std::int8_t& v) const;
  int SetInt8(std::int8_t v);
  int GetUInt8(std::uint8_t& v) const;
  int SetUInt8(std::uint8_t v);
  int GetInt16(std::int16_t& v) const;
  int SetInt16(std::int16_t v);
  int GetUInt16(std::uint16_t& v) const;
  int SetUInt16(std::uint16_t v);
  int GetInt32(std::int32_t& v) const;
  int SetInt32(std::int32_t v);
  int GetUInt32(std::uint32_t& v) const;
  int SetUInt32(std::uint32_t v);
  int GetInt64(std::int64_t& v) const;
  int SetInt64(std::int64_t v);
  int GetFloat(float& v) const;
  int SetFloat(float v);
  int GetTimeStamp(std::uint64_t& v) const;
  int SetTimeStamp(std::uint64_t v);
  // 0 without touching the quality for any other type, as callers expect.
  int GetQuality(CDTT_Quality& q) const;
  int SetQuality(const CDTT_Quality& q);
  int GetCheck(CDTT_TcmdValue& v) const;
  int SetCheck(const CDTT_TcmdValue& v);
  int GetDbpos(CDTT_DbposValue& v) const;
  int SetDbpos(const CDTT_DbposValue& v);
  int GetTcmd(CDTT_TcmdValue& v) const;
  int SetTcmd(const CDTT_TcmdValue& v);
  int GetVisString64(CDTT_VisString64Value& v) const;
  int SetVisString64(const CDTT_VisString64Value& v);
  int GetVisString129(CDTT_VisString129Value& v) const;
  int SetVisString129(const CDTT_VisString129Value& v);
  int GetVisString255(CDTT_VisString255Value& v) const;
  int SetVisString255(const CDTT_VisString255Value& v);
  int GetOctet64(CDTT_Octet64Value& v) const;
  int SetOctet64(const CDTT_Octet64Value& v);
  int GetObjRef(CDTT_ObjRefValue& v) const;
  int SetObjRef(const CDTT_ObjRefValue& v);
  int GetUnicode255(std::uint16_t v[2]) const;
  int SetUnicode255(const std::uint16_t v[2]);

 private:
  void LoadChildInfo();
  void LoadFcRange();
  void LoadArrayRange();
  void BackToRoot();
  bool SelectRow(const SDTT_FlatType& row);
  bool InRange() const;
  // The current value when the cursor may touch it as one of the types.
  std::uint8_t* Place(std::initializer_list<std::uint32_t> types, std::uint32_t width) const;
  int FirstRowOfRoot(std::uint16_t& first) const;

  std::uint32_t m_ChildCount = 0;
  std::uint32_t m_FcFirst = 0;
  std::uint32_t m_FcCount = 0;
  std::uint32_t m_ArrayFirst = 0;
  std::uint32_t m_ArrayCount = 0;
  std::uint32_t m_ArrayRowSize = 0;
  std::uint32_t m_ArrayBase = 0;
  DTTPath m_Path;
  std::uint32_t m_Depth = 0;
  std::uint32_t m_ChildIndex = 0;
  SDTT_ElementRef m_Root;
  SDTT_ElementRef m_Current;
  std::uint16_t m_RootDaiKey = 0;
  std::uint16_t m_CurrentDaiKey = 0;
  std::uint32_t m_TypeRef = 0;
  std::uint32_t m_EnumKind = 0;
  std::uint32_t m_CurrentFc = 0;
  std::uint32_t m_ValKind = 0;
  std::uint32_t m_ExpectedSize = 0;
  std::uint32_t m_FcPartSize = 0;
  std::uint32_t m_FcBase = 0;
  std::uint32_t m_RootFc = 0;
  std::uint16_t m_TypeIndex = 0xFFFF;
  bool m_Attaching = false;
};

}  // namespace FirmwareBase
