// Named shared data regions. The region's memory stays valid for the life of
// the process (a deleted region's name is gone, its memory is kept).
#pragma once

#include <cstddef>

#include "Types.h"

namespace Platform {

inline constexpr int SD_LINGER = 0x1;
inline constexpr int SD_UNLINK_ON_LAST_CLOSE = 0x2;  // not enforced: regions are kept
inline constexpr int SD_ATTR_RW = Abi::kSdAttrRw;

// Creates a region (its memory zeroed) and maps it at *virtAddr; 0 on failure
// (a region of that name exists: errno S_objLib_OBJ_NAME_CLASH).
SD_ID sdCreate(const char* name, int options, std::size_t size, std::uint64_t physAddress, int attr,
               void** virtAddr);
// Opens a region; with OM_CREATE in mode it is created when missing.
SD_ID sdOpen(const char* name, int options, int mode, std::size_t size, std::uint64_t physAddress,
             int attr, void** virtAddr);
STATUS sdDelete(SD_ID id, int options);
STATUS sdUnmap(SD_ID id, int options);
STATUS sdInfoGet(SD_ID id, Abi::SSdInfo* info);

}  // namespace Platform
