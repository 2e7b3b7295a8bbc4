// Names and directory listings of the fault records that MMS clients fetch
// as COMTRADE files: "/COMTRADE/" + 8-character record name + ".cfg"/".dat".
#pragma once

#include "Services.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace MMS {

// One fault record of the main board's record directory.
struct SFaultRecord {
    std::string name;           // record name (path after its last "/")
    std::uint32_t time = 0;     // seconds since 1970; 0 when not known
};

struct SComtradeName {
    std::string record;         // the 8-character record name
    std::string fileName;       // record name, "." and extension (12 characters)
};

// True only for "/COMTRADE/" followed by 8 letters or digits, "." and "cfg"
// or "dat": nothing else may reach the file system.
bool ParseComtradeFileName(std::string_view name, SComtradeName& out);

// The record number sent to the main board: the decimal number from the
// record name's fourth character on (-1 when there is none).
long ComtradeRecordNumber(std::string_view record);

// The location of the converted files on the module from the main board's
// name of the first file: "/mbram0" and the name from its eleventh
// character on, without the file name. False when there is none.
bool ComtradeDirectoryOf(const std::string& firstName, std::string& directory);

// Answer of a FileDirectory: class 0 with entries, or an MMS error.
struct SDirectoryResult {
    int errorClass = 0;
    int errorCode = 0;
    std::vector<MmsKit::Mms::SDirectoryEntry> entries;
};

// Builds the listing of `records` for a requested file name pattern and an optional
// continue-after name.
SDirectoryResult ListComtradeDirectory(const std::vector<SFaultRecord>& records, std::string_view pattern,
                                       std::string_view continueAfter);

} // namespace MMS
