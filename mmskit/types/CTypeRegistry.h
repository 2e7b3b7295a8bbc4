// The table of runtime types by type id: 498 static types (ids 0..497) built
// into the kit, and MaxDynamicTypes dynamic rows from id 498 on, filled by
// the object-directory loader (AddTypeAt) or from type texts (CreateFromText).
//
// Owned and called by the MMS main task only; not thread-safe.
#pragma once

#include "RuntimeType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MmsKit {

// Capacity limits of the kit's object tables. ApplyDefaults() sets every
// limit that is still 0 to its default.
struct SKitLimits {
    std::uint32_t maxAaNvls = 0;        // association-specific named variable lists (default 10)
    std::uint32_t maxAaVars = 0;        // association-specific variables (default 0)
    std::uint32_t maxDomains = 0;       // initial domain table (default 10)
    std::uint32_t maxJournals = 0;      // initial journal table (default 0)
    std::uint32_t maxDynamicTypes = 0;  // dynamic type rows (default 10000)
    std::uint32_t maxVmdNvls = 0;       // VMD-specific named variable lists (default 10)
    std::uint32_t maxVmdVars = 0;       // VMD-specific variables (default 1000)

    void ApplyDefaults();
};

// One row of the table. `count` 0 means a free row.
struct STypeRow {
    std::uint32_t reserved = 0;
    std::uint32_t count = 0;
    const SRuntimeElement* elements = nullptr;
    std::uint32_t dataSize = 0;
    const char* name = "";
};

class CTypeRegistry {
public:
    static constexpr std::uint32_t kStaticTypeCount = 498;
    static constexpr std::uint32_t kFirstDynamicId = 498;
    static constexpr int kErrInvalidTypeId = 27140;

    explicit CTypeRegistry(std::uint32_t maxDynamicTypes = 10000);
    ~CTypeRegistry();
    CTypeRegistry(const CTypeRegistry&) = delete;
    CTypeRegistry& operator=(const CTypeRegistry&) = delete;

    std::uint32_t RowCount() const { return static_cast<std::uint32_t>(m_rows.size()); }
    std::uint32_t LastDynamicId() const { return RowCount() - 1; }
    bool IsDynamicId(std::uint32_t id) const { return id >= kFirstDynamicId && id < RowCount(); }

    // 0 with the elements of the type, or kErrInvalidTypeId for an id
    // outside the table or a free row.
    int GetType(std::uint32_t id, RtSpan& elements) const;
    // The row of an id in use, null otherwise.
    const STypeRow* Row(std::uint32_t id) const;

    // Puts the elements at a dynamic id: 0, or 1 when the id is not dynamic,
    // its row is taken or the elements are not a well-formed type. The
    // elements are not copied; they must outlive the row.
    int AddTypeAt(RtSpan elements, std::uint32_t id);

    // Lowest id whose row carries this name: 0, or -1 when none.
    int FindByName(std::string_view name, std::uint32_t& id) const;

    // Creates a type from a type text (CTypeText.h) in the first free
    // dynamic row, named `name`: 0 with its id, or -1 for a bad text or a
    // full table. The registry owns the elements.
    int CreateFromText(std::string_view text, std::string_view name, std::uint32_t& id);

    // Frees a dynamic row: 0, or -1 for a static id or a free row.
    int FreeType(std::uint32_t id);

private:
    struct SOwned;
    std::vector<STypeRow> m_rows;
    std::vector<std::unique_ptr<SOwned>> m_owned;  // by dynamic row, elements made here
};

}  // namespace MmsKit
