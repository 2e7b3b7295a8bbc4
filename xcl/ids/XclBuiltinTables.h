// Constant tables of the built-in string ids and name ids, generated at build
// time from xcl/data/*.tsv (see xcl/tools/gen_tables.py).
#pragma once
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

constexpr std::int32_t XCL_LAST_BUILTIN_STRING_ID = 18380;
constexpr std::int32_t XCL_LAST_READ_ONLY_STRING_ID = 15126;
constexpr std::int32_t XCL_FIRST_ADDON_STRING_ID = 18381;
constexpr std::int32_t XCL_ADDON_STRING_COUNT = 76;
constexpr std::uint16_t XCL_LAST_BUILTIN_NAME_ID = 1269;

// Position n holds the text of string id n (1 to 18380); position 0 is null and
// position 18381 holds the end marker "MAX_STRID_LIB".
extern const char* const g_XclBuiltinStrings[XCL_LAST_BUILTIN_STRING_ID + 2];
// Cells: the id the program currently uses for each fixed text. Ids 0 to 15126
// are read-only; 15127 to 18380 can be re-assigned (index id - 15127).
extern const std::int32_t g_XclReadOnlyCells[XCL_LAST_READ_ONLY_STRING_ID + 1];
extern std::int32_t g_XclWritableCells[XCL_LAST_BUILTIN_STRING_ID - XCL_LAST_READ_ONLY_STRING_ID];
// Cell pointers ordered by the unsigned byte order of the texts.
extern const std::int32_t* const g_XclBuiltinSortedIndex[XCL_LAST_BUILTIN_STRING_ID];

// The module's add-on table (ids 18381 to 18456), served by CAddOnStringTable.
extern const char* const g_XclAddOnStrings[XCL_ADDON_STRING_COUNT + 1];
extern std::int32_t g_XclAddOnCells[XCL_ADDON_STRING_COUNT];
extern const std::int32_t* const g_XclAddOnSortedIndex[XCL_ADDON_STRING_COUNT];
extern std::int32_t* const g_XclAddOnCellPointers[XCL_ADDON_STRING_COUNT];

// Name table: position n holds the name of name id n (1 to 1269), position 0 null.
extern const char* const g_XclNameTable[XCL_LAST_BUILTIN_NAME_ID + 1];
// Name ids ordered by the unsigned byte order of their names.
extern const std::uint16_t g_XclNameSortedIndex[XCL_LAST_BUILTIN_NAME_ID];

}  // namespace Orvanta::Korvelan::Scl
