#include "DTTPath.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "DttRecords.h"

namespace FirmwareBase {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using Orvanta::Korvelan::Scl::tNumIdPathElement;

DTTPath::DTTPath(std::uint32_t nameId) { Append(nameId); }

DTTPath::DTTPath(const Orvanta::Korvelan::Scl::tCompressedPath& compressed) {
  CNumIdPath path;
  bool lastTaken = false;
  bool anyStringElement = false;
  if (!compressed.IsEmpty() && path.SetFromCompressedPath(compressed) && path.IsValid()) {
    for (int i = 0; i < path.GetCount(); ++i) {
      const tNumIdPathElement& e = path.GetElement(i);
      if (e.kind != 0) continue;
      anyStringElement = true;
      lastTaken = false;
      if (e.count == 1) {
        lastTaken = Append(static_cast<std::uint32_t>(e.ids[0])) == 0;
      } else if (e.count == 2) {
        std::string text = CStringIdConverter::GetInstance()->GetStringFromStringId(e.ids[1]);
        char* end = nullptr;
        long index = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end != nullptr && *end == '\0' && index >= 0 && index <= 0x3FFFFFFF) {
          lastTaken = AppendIndexed(static_cast<std::uint32_t>(e.ids[0]), static_cast<std::int32_t>(index)) == 0;
        }
      }
    }
  }
  if (!anyStringElement || !lastTaken) CallError(4571, 0, 50, "DTTPath: Initialization with compressed path failed!");
}

int DTTPath::Append(std::uint32_t nameId) { return AppendIndexed(nameId, -1); }

int DTTPath::AppendIndexed(std::uint32_t nameId, std::int32_t index) {
  if (m_Count >= kMaxElements) return -1;
  m_Elements[m_Count].m_NameId = nameId;
  m_Elements[m_Count].m_Index = index;
  ++m_Count;
  return 0;
}

int DTTPath::AppendElement(const SElement& element) { return AppendIndexed(element.m_NameId, element.m_Index); }

const DTTPath::SElement& DTTPath::GetElement(int index) const {
  static const SElement kEmpty{};
  if (index < 0 || index > static_cast<int>(kMaxElements)) {
    CallError(5589, 1, 100, nullptr);
    return kEmpty;
  }
  return m_Elements[index];
}

void DTTPath::Clear() {
  // Elements past the count always hold {0, -1}.
  for (std::uint32_t i = 0; i < m_Count; ++i) m_Elements[i] = SElement{};
  m_Count = 0;
}

bool DTTPath::HasIndex() const { return m_Count > 0 && m_Elements[m_Count - 1].m_Index != -1; }

bool DTTPath::RemoveName(std::uint32_t nameId) {
  for (std::uint32_t i = 0; i < m_Count; ++i) {
    if (m_Elements[i].m_NameId != nameId) continue;
    for (std::uint32_t j = i; j + 1 <= kMaxElements; ++j) m_Elements[j] = m_Elements[j + 1];
    m_Elements[kMaxElements] = SElement{};
    --m_Count;
    return true;
  }
  return false;
}

int DTTPath::ToIdList(std::uint32_t ids[kMaxElements]) const {
  int n = 0;
  for (std::uint32_t i = 0; i < m_Count; ++i) {
    if (n >= static_cast<int>(kMaxElements)) return -1;
    ids[n++] = m_Elements[i].m_NameId;
    if (m_Elements[i].m_Index != -1) {
      if (n >= static_cast<int>(kMaxElements)) return -1;
      ids[n++] = DTT_ARRAY_INDEX_BASE + static_cast<std::uint32_t>(m_Elements[i].m_Index);
    }
  }
  return n;
}

bool DTTPath::AssignIdList(const DTTPath& source) {
  std::uint32_t ids[kMaxElements];
  int n = source.ToIdList(ids);
  if (n < 0) return false;
  Clear();
  for (int i = 0; i < n; ++i) Append(ids[i]);
  return true;
}

bool DTTPath::FromIdList(const std::int32_t list[9]) {
  if (list == nullptr) return false;
  Clear();
  for (int i = 0; i < 9 && list[i] != 0; ++i) {
    // Compared as signed values: negative (dynamic) string ids are names.
    if (list[i] < static_cast<std::int32_t>(DTT_ARRAY_INDEX_BASE)) {
      if (Append(static_cast<std::uint32_t>(list[i])) != 0) return false;
    } else {
      if (m_Count == 0) return false;
      m_Elements[m_Count - 1].m_Index = list[i] - static_cast<std::int32_t>(DTT_ARRAY_INDEX_BASE);
    }
  }
  return true;
}

int DTTPath::ToCompressedPath(Orvanta::Korvelan::Scl::tBinDataVarLength& out) const {
  CNumIdPath path;
  for (std::uint32_t i = 0; i <= kMaxElements && m_Elements[i].m_NameId != 0; ++i) {
    std::int32_t ids[2] = {static_cast<std::int32_t>(m_Elements[i].m_NameId), 0};
    std::uint8_t count = 1;
    if (m_Elements[i].m_Index != -1) {
      char text[16];
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(m_Elements[i].m_Index));
      ids[1] = CStringIdConverter::GetInstance()->GetSclStringId(text);
      count = 2;
    }
    if (!path.AppendElement(tNumIdPathElement::StringIds(ids, count))) return -1;
  }
  out = path.GetCompressedPath();
  return 0;
}

bool DTTPath::operator==(const DTTPath& other) const {
  if (m_Count != other.m_Count) return false;
  for (std::uint32_t i = 0; i < m_Count; ++i) {
    if (m_Elements[i].m_NameId != other.m_Elements[i].m_NameId || m_Elements[i].m_Index != other.m_Elements[i].m_Index)
      return false;
  }
  return true;
}

}  // namespace FirmwareBase
