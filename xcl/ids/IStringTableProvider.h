// Provider of an add-on table of fixed string ids following the built-in ids.
#pragma once
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

class IStringTableProvider {
public:
    virtual ~IStringTableProvider() = default;
    // Last id of the add-on table (18456 for the module's table).
    virtual std::int32_t GetLastStringId() const = 0;
    // Position k holds the text of id 18381 + k.
    virtual const char* const* GetStringTable() const = 0;
    // Cell pointers sorted by the byte order of their texts (GetLastStringId() - 18380 entries).
    virtual const std::int32_t* const* GetSortedIndex() const = 0;
    // Position k points to the cell of id 18381 + k.
    virtual std::int32_t* const* GetIdCells() const = 0;
};

// The module's add-on table of 76 texts (ids 18381 to 18456).
class CAddOnStringTable : public IStringTableProvider {
public:
    static CAddOnStringTable& GetInstance();
    std::int32_t GetLastStringId() const override;
    const char* const* GetStringTable() const override;
    const std::int32_t* const* GetSortedIndex() const override;
    std::int32_t* const* GetIdCells() const override;
};

}  // namespace Orvanta::Korvelan::Scl
