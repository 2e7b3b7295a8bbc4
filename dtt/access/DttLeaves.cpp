#include "DttLeaves.h"

#include "CStringIdConverter.h"
#include "DttRecords.h"

namespace FirmwareBase {

void ForEachDttLeaf(const CDTT_Access& root, char separator, const TDttLeafVisitor& visit) {
  for (std::uint32_t n = 1; n <= root.GetChildCount(); ++n) {
    CDTT_Access leaf = root;
    if (leaf.GotoChild(n) <= 0) continue;
    const std::uint32_t type = leaf.GetType();
    if (type == DTT_SDO || type == DTT_STRUCT || type == DTT_ARRAY || type == DTT_FC_PART) continue;
    DTTPath path;
    if (leaf.GetRelativePath(path) != 0 || path.GetCount() == 0) continue;
    std::string name;
    bool named = true;
    for (std::uint32_t i = 0; i < path.GetCount() && named; ++i) {
      const DTTPath::SElement& e = path.GetElement(static_cast<int>(i));
      const char* text = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetBufferFromStringId(
          static_cast<std::int32_t>(e.m_NameId));
      named = e.m_Index == -1 && text != nullptr && *text != 0;
      if (named) name += (i == 0 ? "" : std::string(1, separator)) + text;
    }
    if (named) visit(leaf, name);
  }
}

}  // namespace FirmwareBase
