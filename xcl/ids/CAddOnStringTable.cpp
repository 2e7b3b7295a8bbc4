#include "IStringTableProvider.h"

#include "XclBuiltinTables.h"

namespace Orvanta::Korvelan::Scl {

CAddOnStringTable& CAddOnStringTable::GetInstance()
{
    static CAddOnStringTable table;
    return table;
}

std::int32_t CAddOnStringTable::GetLastStringId() const { return XCL_LAST_BUILTIN_STRING_ID + XCL_ADDON_STRING_COUNT; }
const char* const* CAddOnStringTable::GetStringTable() const { return g_XclAddOnStrings; }
const std::int32_t* const* CAddOnStringTable::GetSortedIndex() const { return g_XclAddOnSortedIndex; }
std::int32_t* const* CAddOnStringTable::GetIdCells() const { return g_XclAddOnCellPointers; }

}  // namespace Orvanta::Korvelan::Scl
