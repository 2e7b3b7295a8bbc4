#include "CVmd.h"

#include <algorithm>
#include <limits>

namespace MmsKit {

namespace {
std::size_t Capacity(std::int32_t max)
{
    return max < 0 ? 0 : static_cast<std::size_t>(max);
}

// The table of one kind of object at a scope: the VMD's own, the domain's or
// the association's; null when the scope's owner is missing.
template <class Table, class Domain, class Association, class DomainMember, class AssociationMember>
Table* ScopedTable(Scope scope, Table* vmdTable, Domain* domain, Association* aa, DomainMember inDomain,
                   AssociationMember inAssociation)
{
    switch (scope) {
    case Scope::Vmd: return vmdTable;
    case Scope::Domain: return domain != nullptr ? &(domain->*inDomain) : nullptr;
    case Scope::Association: return aa != nullptr ? &(aa->*inAssociation) : nullptr;
    }
    return nullptr;
}
// "$"-joined component paths of a structured element, depth first.
void ComponentNames(RtSpan type, std::size_t index, const std::string& prefix, std::vector<std::string>& out)
{
    if (type[index].tag != RtTag::StructStart) {
        return;
    }
    const std::size_t end = SkipElement(type, index) - 1;
    for (std::size_t i = index + 1; i < end; i = SkipElement(type, i)) {
        if (type[i].name == nullptr) {
            continue;
        }
        std::string name = prefix + "$" + type[i].name;
        out.push_back(name);
        ComponentNames(type, i, name, out);
    }
}

template <class T>
void TableNames(const CNameTable<T>* table, std::vector<std::string>& out)
{
    for (std::size_t i = 0; table != nullptr && table->At(i) != nullptr; ++i) {
        out.emplace_back(table->At(i)->Name());
    }
}
}  // namespace

CVmd::CVmd(const SKitLimits& limits)
    : m_limits(limits),
      m_domains(limits.maxDomains),
      m_variables(limits.maxVmdVars),
      m_lists(limits.maxVmdNvls),
      m_journalCapacity(limits.maxJournals)
{
}

SDomain* CVmd::AddDomain(std::string_view name, std::int32_t maxVariables, std::int32_t maxLists,
                         std::int32_t maxJournals, bool copyName)
{
    if (name.empty()) {
        return nullptr;
    }
    // A domain's journals are bounded by the VMD journal table, not here.
    auto domain = std::make_unique<SDomain>(Capacity(maxVariables), Capacity(maxLists),
                                            std::numeric_limits<std::size_t>::max());
    domain->name.Set(name, copyName);
    domain->maxVariables = maxVariables;
    domain->maxLists = maxLists;
    domain->maxJournals = maxJournals;
    return m_domains.Add(std::move(domain));
}

SVariable* CVmd::AddVariable(Scope scope, SDomain* domain, std::string_view name, std::uint32_t typeId,
                             const CTypeRegistry& types, std::uint8_t* data, std::size_t dataSize, bool copyName,
                             SAssociationObjects* aa)
{
    RtSpan type;
    if (name.empty() || types.GetType(typeId, type) != 0) {
        return nullptr;
    }
    const std::int32_t size = ElementDataSize(type, 0);
    if (data == nullptr || size < 0 || dataSize < static_cast<std::size_t>(size)) {
        return nullptr;
    }
    CNameTable<SVariable>* table =
        ScopedTable(scope, &m_variables, domain, aa, &SDomain::variables, &SAssociationObjects::variables);
    if (table == nullptr) {
        return nullptr;
    }
    auto v = std::make_unique<SVariable>();
    v->name.Set(name, copyName);
    v->scope = scope;
    v->domain = scope == Scope::Domain ? domain : nullptr;
    v->typeId = typeId;
    v->type = type;
    v->data = data;
    v->dataSize = dataSize;
    return table->Add(std::move(v));
}

SVariable* CVmd::FindVariable(Scope scope, const SDomain* domain, std::string_view name,
                              const SAssociationObjects* aa) const
{
    const CNameTable<SVariable>* table =
        ScopedTable(scope, &m_variables, domain, aa, &SDomain::variables, &SAssociationObjects::variables);
    return table != nullptr ? table->Find(name) : nullptr;
}

int CVmd::DeleteVariable(Scope scope, SDomain* domain, std::string_view name, SAssociationObjects* aa)
{
    CNameTable<SVariable>* table =
        ScopedTable(scope, &m_variables, domain, aa, &SDomain::variables, &SAssociationObjects::variables);
    return table != nullptr && table->Remove(name) ? 0 : -1;
}

SNamedVariableList* CVmd::AddList(Scope scope, SDomain* domain, std::string_view name,
                                  std::vector<SObjectName> members, bool deletable, bool copyName,
                                  SAssociationObjects* aa)
{
    if (name.empty() || members.empty()) {
        return nullptr;
    }
    CNameTable<SNamedVariableList>* table =
        ScopedTable(scope, &m_lists, domain, aa, &SDomain::lists, &SAssociationObjects::lists);
    if (table == nullptr) {
        return nullptr;
    }
    auto list = std::make_unique<SNamedVariableList>();
    list->name.Set(name, copyName);
    list->scope = scope;
    list->domain = scope == Scope::Domain ? domain : nullptr;
    list->members = std::move(members);
    list->deletable = deletable;
    return table->Add(std::move(list));
}

SNamedVariableList* CVmd::FindList(Scope scope, const SDomain* domain, std::string_view name,
                                   const SAssociationObjects* aa) const
{
    const CNameTable<SNamedVariableList>* table =
        ScopedTable(scope, &m_lists, domain, aa, &SDomain::lists, &SAssociationObjects::lists);
    return table != nullptr ? table->Find(name) : nullptr;
}

int CVmd::DeleteList(Scope scope, SDomain* domain, std::string_view name, SAssociationObjects* aa)
{
    CNameTable<SNamedVariableList>* table =
        ScopedTable(scope, &m_lists, domain, aa, &SDomain::lists, &SAssociationObjects::lists);
    if (table == nullptr) {
        return -1;
    }
    const SNamedVariableList* list = table->Find(name);
    if (list == nullptr) {
        return -1;
    }
    if (!list->deletable) {
        return -2;
    }
    table->Remove(name);
    return 0;
}

SJournal* CVmd::AddJournal(SDomain* domain, std::string_view name, bool copyName)
{
    if (domain == nullptr || name.empty() || m_journalCount >= m_journalCapacity) {
        return nullptr;
    }
    auto journal = std::make_unique<SJournal>();
    journal->name.Set(name, copyName);
    journal->domain = domain;
    SJournal* added = domain->journals.Add(std::move(journal));
    if (added != nullptr) {
        ++m_journalCount;
    }
    return added;
}

SJournal* CVmd::FindJournal(const SDomain* domain, std::string_view name) const
{
    return domain != nullptr ? domain->journals.Find(name) : nullptr;
}

int CVmd::DeleteDomain(std::string_view name)
{
    std::unique_ptr<SDomain> removed = m_domains.Remove(name);
    if (!removed) {
        return -1;
    }
    m_journalCount -= removed->journals.Count();
    for (const void* table : {static_cast<const void*>(&removed->variables), static_cast<const void*>(&removed->lists),
                              static_cast<const void*>(&removed->journals)})
        m_nameCache.erase(table);
    return 0;
}

void CVmd::Clear()
{
    while (m_domains.Count() != 0) {
        DeleteDomain(std::string(m_domains.At(0)->Name()));
    }
    while (m_variables.Count() != 0) {
        m_variables.Remove(std::string(m_variables.At(0)->Name()));
    }
    while (m_lists.Count() != 0) {
        m_lists.Remove(std::string(m_lists.At(0)->Name()));
    }
    m_journalCount = 0;
}

int CVmd::FindSubVariable(Scope scope, const SDomain* domain, std::string_view item, SSubVariable& sub,
                          const SAssociationObjects* aa) const
{
    SVariable* v = nullptr;
    std::size_t index = 0;
    if (Resolve(scope, domain, item, v, index, aa) != 0) {
        return -1;
    }
    const std::int32_t offset = v->type[index].dataOffset;
    const std::int32_t size = ElementDataSize(v->type, index);
    if (offset < 0 || size <= 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(size) > v->dataSize) {
        return -1;
    }
    sub = SSubVariable{v, index, static_cast<std::size_t>(offset), v->data + offset, static_cast<std::size_t>(size)};
    return 0;
}

int FindComponent(RtSpan type, std::size_t index, std::string_view path, std::size_t& found)
{
    if (!path.empty() && (path.back() == '$' || path.front() == '$')) {
        return -1;
    }
    std::size_t at = index;
    while (!path.empty()) {
        const std::size_t dollar = path.find('$');
        const std::string_view part = path.substr(0, dollar);
        path = dollar == std::string_view::npos ? std::string_view() : path.substr(dollar + 1);
        if (part.empty() || at >= type.size() || type[at].tag != RtTag::StructStart) {
            return -1;
        }
        const std::size_t end = SkipElement(type, at) - 1;  // the structure end
        std::size_t i = at + 1;
        bool hit = false;
        while (i < end) {
            if (type[i].name != nullptr && part == type[i].name) {
                hit = true;
                break;
            }
            i = SkipElement(type, i);
        }
        if (!hit) {
            return -1;
        }
        at = i;
    }
    found = at;
    return 0;
}

int CVmd::Resolve(Scope scope, const SDomain* domain, std::string_view item, SVariable*& variable,
                  std::size_t& elementIndex, const SAssociationObjects* aa) const
{
    const std::size_t dollar = item.find('$');
    SVariable* v = FindVariable(scope, domain, item.substr(0, dollar), aa);
    if (v == nullptr) {
        return -1;
    }
    std::size_t index = 0;
    if (dollar != std::string_view::npos &&
        (dollar + 1 == item.size() || FindComponent(v->type, 0, item.substr(dollar + 1), index) != 0)) {
        return -1;
    }
    variable = v;
    elementIndex = index;
    return 0;
}

void CVmd::ListNames(NameClass cls, Scope scope, const SDomain* domain, const SAssociationObjects* aa,
                     std::vector<std::string>& out) const
{
    out = SortedNames(cls, scope, domain, aa);
}

const std::vector<std::string>& CVmd::SortedNames(NameClass cls, Scope scope, const SDomain* domain,
                                                  const SAssociationObjects* aa) const
{
    // The table whose objects give the names, and its version.
    const void* table = nullptr;
    std::uint64_t version = 0;
    auto from = [&](const auto* t) {
        table = t;
        version = t != nullptr ? t->Version() : 0;
    };
    switch (cls) {
    case NameClass::Domain: from(&m_domains); break;
    case NameClass::Variable:
        from(ScopedTable(scope, &m_variables, domain, aa, &SDomain::variables, &SAssociationObjects::variables));
        break;
    case NameClass::List:
        from(ScopedTable(scope, &m_lists, domain, aa, &SDomain::lists, &SAssociationObjects::lists));
        break;
    case NameClass::Journal: from(scope == Scope::Domain && domain != nullptr ? &domain->journals : nullptr); break;
    }
    if (table == nullptr || (scope == Scope::Association && cls != NameClass::Domain)) {
        BuildNames(cls, scope, domain, aa, m_uncachedNames);
        return m_uncachedNames;
    }
    SNameCache& cache = m_nameCache[table];
    if (cache.version != version) {
        BuildNames(cls, scope, domain, aa, cache.names);
        cache.version = version;
    }
    return cache.names;
}

void CVmd::BuildNames(NameClass cls, Scope scope, const SDomain* domain, const SAssociationObjects* aa,
                      std::vector<std::string>& out) const
{
    out.clear();
    switch (cls) {
    case NameClass::Domain:
        for (std::size_t i = 0; const SDomain* d = m_domains.At(i); ++i) {
            if (d->listed) {
                out.emplace_back(d->Name());
            }
        }
        break;
    case NameClass::Variable: {
        const CNameTable<SVariable>* table =
            ScopedTable(scope, &m_variables, domain, aa, &SDomain::variables, &SAssociationObjects::variables);
        for (std::size_t i = 0; table != nullptr && table->At(i) != nullptr; ++i) {
            const SVariable* v = table->At(i);
            std::string name(v->Name());
            out.push_back(name);
            if (v->logicalNode) {
                ComponentNames(v->type, 0, name, out);
            }
        }
        break;
    }
    case NameClass::List:
        TableNames(ScopedTable(scope, &m_lists, domain, aa, &SDomain::lists, &SAssociationObjects::lists), out);
        break;
    case NameClass::Journal:
        if (scope == Scope::Domain && domain != nullptr) {
            TableNames(&domain->journals, out);
        }
        break;
    }
    // Each table is sorted, but a logical node's components come in the
    // order of its type, and another variable may sort between a node and
    // its components ("LN1" < "LN1#" < "LN1$MX"): sort the whole list.
    // std::string compares bytes as unsigned values.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::size_t FirstNameAfter(const std::vector<std::string>& sorted, std::string_view after)
{
    return static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), after,
                                                     [](std::string_view a, const std::string& n) { return a < n; }) -
                                    sorted.begin());
}

}  // namespace MmsKit
