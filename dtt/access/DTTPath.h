// DTTPath: the path of an element below a data object: up to 8 elements of a
// name id (string id of the element's name) and an optional index (-1 = none).
// The ninth element always stays {0, -1} and ends every walk.
//
// The flat id list form (the form the database's rows hold) writes each name
// id and, after a name with an index, 0x40000000 + index; 0 ends the list.
#pragma once

#include <cstdint>

#include "tBinData.h"

namespace FirmwareBase {

class DTTPath {
 public:
  static constexpr std::uint32_t kMaxElements = 8;

  struct SElement {
    std::uint32_t m_NameId = 0;
    std::int32_t m_Index = -1;
  };

  DTTPath() = default;
  explicit DTTPath(std::uint32_t nameId);
  // From a compressed object path: every string-id element with one id is a
  // name, with two ids a name and the decimal index written in the second
  // id's text; other elements are skipped. Reports 4571 when the last
  // string-id element cannot be taken or there is none.
  explicit DTTPath(const Orvanta::Korvelan::Scl::tCompressedPath& compressed);
  virtual ~DTTPath() = default;
  DTTPath(const DTTPath&) = default;
  DTTPath& operator=(const DTTPath&) = default;

  // 0, or -1 (count stays 8) when the path is full.
  int Append(std::uint32_t nameId);
  int AppendIndexed(std::uint32_t nameId, std::int32_t index);
  int AppendElement(const SElement& element);

  // Element 0 to 8; any other index reports 5589 and answers {0, -1}.
  const SElement& GetElement(int index) const;
  std::uint32_t GetCount() const { return m_Count; }
  void Clear();
  bool HasIndex() const;
  bool RemoveName(std::uint32_t nameId);

  // This path receives the flat id list of source, one element per id; false
  // when that needs more than 8 elements.
  bool AssignIdList(const DTTPath& source);
  // Writes the flat id list into ids (at most 8); answers the number written
  // or -1 when it needs more than 8.
  int ToIdList(std::uint32_t ids[kMaxElements]) const;
  // Rebuilds from a flat id list of up to 9 values (0 ends it); false for a
  // null list or an index value without a name before it.
  bool FromIdList(const std::int32_t list[9]);

  int ToCompressedPath(Orvanta::Korvelan::Scl::tBinDataVarLength& out) const;

  bool operator==(const DTTPath& other) const;

 private:
  SElement m_Elements[kMaxElements + 1];
  std::uint32_t m_Count = 0;
};

}  // namespace FirmwareBase
