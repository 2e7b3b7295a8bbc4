#include "CTypeRegistry.h"

#include "CTypeText.h"
#include "StaticTypes.h"

namespace MmsKit {

void SKitLimits::ApplyDefaults()
{
    // Only limits still 0 take their defaults; a default of 0 stays 0.
    if (maxAaNvls == 0) maxAaNvls = 10;
    if (maxDomains == 0) maxDomains = 10;
    if (maxDynamicTypes == 0) maxDynamicTypes = 10000;
    if (maxVmdNvls == 0) maxVmdNvls = 10;
    if (maxVmdVars == 0) maxVmdVars = 1000;
}

struct CTypeRegistry::SOwned {
    SParsedType parsed;
    std::string name;
};

CTypeRegistry::CTypeRegistry(std::uint32_t maxDynamicTypes)
    : m_rows(kStaticTypeCount + maxDynamicTypes), m_owned(maxDynamicTypes)
{
    for (std::uint32_t id = 0; id < kStaticTypeCount; ++id) {
        const RtSpan elements = StaticTypeElements(id);
        STypeRow& row = m_rows[id];
        row.count = static_cast<std::uint32_t>(elements.size());
        row.elements = elements.data();
        row.dataSize = static_cast<std::uint32_t>(ElementDataSize(elements, 0));
        row.name = kStaticTypeTexts[id].name;
    }
}

CTypeRegistry::~CTypeRegistry() = default;

int CTypeRegistry::GetType(std::uint32_t id, RtSpan& elements) const
{
    const STypeRow* row = Row(id);
    if (row == nullptr) {
        return kErrInvalidTypeId;
    }
    elements = RtSpan(row->elements, row->count);
    return 0;
}

const STypeRow* CTypeRegistry::Row(std::uint32_t id) const
{
    if (id >= m_rows.size() || m_rows[id].count == 0) {
        return nullptr;
    }
    return &m_rows[id];
}

int CTypeRegistry::AddTypeAt(RtSpan elements, std::uint32_t id)
{
    if (!IsDynamicId(id) || m_rows[id].count != 0) {
        return 1;
    }
    // A type from a file is checked before any variable is laid over it, so
    // a damaged element array cannot send a leaf outside its data.
    if (CheckRuntimeType(elements) != 0) {
        return 1;
    }
    STypeRow& row = m_rows[id];
    row.count = static_cast<std::uint32_t>(elements.size());
    row.elements = elements.data();
    row.dataSize = static_cast<std::uint32_t>(elements[0].dataSpan);
    row.name = "";
    return 0;
}

int CTypeRegistry::FindByName(std::string_view name, std::uint32_t& id) const
{
    if (name.empty()) {
        return -1;  // unnamed rows are not found by name
    }
    for (std::uint32_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].count != 0 && name == m_rows[i].name) {
            id = i;
            return 0;
        }
    }
    return -1;
}

int CTypeRegistry::CreateFromText(std::string_view text, std::string_view name, std::uint32_t& id)
{
    auto owned = std::make_unique<SOwned>();
    std::string error;
    if (ParseTypeText(text, owned->parsed, error) != 0) {
        return -1;
    }
    owned->name.assign(name);
    for (std::uint32_t i = kFirstDynamicId; i < m_rows.size(); ++i) {
        if (m_rows[i].count != 0) {
            continue;
        }
        STypeRow& row = m_rows[i];
        const RtSpan elements = owned->parsed.elements;
        row.count = static_cast<std::uint32_t>(elements.size());
        row.elements = elements.data();
        row.dataSize = static_cast<std::uint32_t>(ElementDataSize(elements, 0));
        row.name = owned->name.c_str();
        m_owned[i - kFirstDynamicId] = std::move(owned);
        id = i;
        return 0;
    }
    return -1;
}

int CTypeRegistry::FreeType(std::uint32_t id)
{
    if (!IsDynamicId(id) || m_rows[id].count == 0) {
        return -1;
    }
    m_rows[id] = STypeRow{};
    m_owned[id - kFirstDynamicId].reset();
    return 0;
}

}  // namespace MmsKit
