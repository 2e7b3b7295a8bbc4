// The built-in runtime types (ids 0..497), as type texts, and their parsed
// element arrays with the leaf function indices the object directory uses.
// The texts are generated at build time from data/static-types.tsv.
#pragma once

#include "RuntimeType.h"

#include <cstdint>

namespace MmsKit {

struct SStaticTypeText {
    std::uint32_t id;
    const char* name;
    const char* text;
};

constexpr std::uint32_t kStaticTypeTextCount = 498;
extern const SStaticTypeText kStaticTypeTexts[kStaticTypeTextCount];

// What stored files and callers rely on of each row: its data size and its
// number of runtime elements (-1 where the row is free to choose).
struct SStaticTypeExpectation {
    std::int32_t dataSize;
    std::int32_t elementCount;
};
extern const SStaticTypeExpectation kStaticTypeExpectations[kStaticTypeTextCount];

// Parsed elements of static type `id` (< 498); parsed once, on first use,
// and kept for the process.
RtSpan StaticTypeElements(std::uint32_t id);

}  // namespace MmsKit
