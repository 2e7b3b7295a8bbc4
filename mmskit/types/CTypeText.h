// Type texts: a compact notation for runtime types.
//   Bool                      boolean
//   Byte Short Long Int64     signed integers of 1, 2, 4, 8 bytes
//   Ubyte Ushort Ulong Uint64 unsigned integers
//   Float Double              floating point, 4 and 8 bytes
//   VstringN / FstringN       visible string, up to N / exactly N characters
//   OstringN / OVstringN      octet string, exactly N / up to N octets
//   BstringN / BvstringN      bit string, exactly N / up to N bits
//   UTF8VstringN              unicode (UTF-8) string, up to N characters
//   Btime4 Btime6 Utctime     binary time (time of day, with date), UTC time
//   {(name)type,(name)type}   structure with named components
//   [N:type]                  array of N elements
// Whitespace between tokens is ignored.
#pragma once

#include "RuntimeType.h"

#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace MmsKit {

// Runtime elements of a parsed text. Component names are held by `names`
// (element.name points into it), so the object must stay alive and unmoved
// while the elements are used.
struct SParsedType {
    std::vector<SRuntimeElement> elements;
    std::vector<std::unique_ptr<std::string>> names;
};

// 0 on success; -1 with `error` saying what is wrong and where.
int ParseTypeText(std::string_view text, SParsedType& out, std::string& error);

}  // namespace MmsKit
