// The VMD object store: domains (logical devices), variables, named variable
// lists and journals, at VMD, domain and association scope, found by name.
// Names are held without copying unless asked (the object-directory image
// stays loaded for the life of the process); variable data is the caller's
// memory, which must outlive the variable.
//
// Owned and called by the MMS main task only; not thread-safe.
#pragma once

#include "CNameTable.h"
#include "CTypeRegistry.h"
#include "RuntimeType.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MmsKit {

enum class Scope : std::uint8_t { Vmd = 0, Domain = 1, Association = 2 };

// A name that either refers to the caller's text or owns a copy.
class CKitName {
public:
    CKitName() = default;
    CKitName(std::string_view text, bool copy) { Set(text, copy); }
    void Set(std::string_view text, bool copy)
    {
        if (copy) {
            m_owned.assign(text);
            m_view = m_owned;
        } else {
            m_owned.clear();
            m_view = text;
        }
    }
    std::string_view View() const { return m_view; }

private:
    std::string m_owned;
    std::string_view m_view;
};

struct SDomain;

// An object name as MMS carries it: scope, domain (domain scope only), item.
struct SObjectName {
    Scope scope = Scope::Vmd;
    std::string domain;
    std::string item;
    bool operator==(const SObjectName&) const = default;
};

struct SVariable {
    CKitName name;
    Scope scope = Scope::Vmd;
    SDomain* domain = nullptr;  // domain scope only
    std::uint32_t typeId = 0;
    RtSpan type;
    std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    bool logicalNode = false;  // GetNameList lists its "$" component names
    void* user = nullptr;      // the program's own data

    std::string_view Name() const { return name.View(); }
};

struct SNamedVariableList {
    CKitName name;
    Scope scope = Scope::Vmd;
    SDomain* domain = nullptr;
    std::vector<SObjectName> members;
    bool deletable = true;
    void* user = nullptr;

    std::string_view Name() const { return name.View(); }
};

// One journal entry: its id, time of occurrence and the variables written.
struct SJournalEntry {
    std::uint8_t entryId[8] = {};
    std::uint32_t msOfDay = 0;
    std::uint16_t days = 0;
    struct SVar {
        std::string tag;
        std::vector<std::uint8_t> data;  // encoded MMS Data
    };
    std::vector<SVar> variables;
};

struct SJournal {
    CKitName name;
    SDomain* domain = nullptr;
    std::deque<SJournalEntry> entries;

    std::string_view Name() const { return name.View(); }
};

struct SDomain {
    CKitName name;
    std::int32_t maxVariables = 0;
    std::int32_t maxLists = 0;
    std::int32_t maxJournals = 0;
    std::int32_t listed = 1;  // only listed domains appear in GetNameList
    CNameTable<SVariable> variables;
    CNameTable<SNamedVariableList> lists;
    CNameTable<SJournal> journals;
    void* user = nullptr;

    SDomain(std::size_t vars, std::size_t nvls, std::size_t jous) : variables(vars), lists(nvls), journals(jous) {}
    std::string_view Name() const { return name.View(); }
};

// Objects of one association (association-specific scope).
struct SAssociationObjects {
    CNameTable<SVariable> variables;
    CNameTable<SNamedVariableList> lists;
    explicit SAssociationObjects(const SKitLimits& limits) : variables(limits.maxAaVars), lists(limits.maxAaNvls) {}
};

// A component of a variable found by its "$" path: the variable, the
// component's element index in the variable's type, and the component's
// bytes in the variable's data (`offset` from the start of that data; the
// element offsets of the type stay relative to the whole variable).
struct SSubVariable {
    SVariable* variable = nullptr;
    std::size_t element = 0;
    std::size_t offset = 0;
    std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
};

// Object classes that GetNameList lists.
enum class NameClass : std::uint8_t { Domain, Variable, List, Journal };

class CVmd {
public:
    explicit CVmd(const SKitLimits& limits);

    const SKitLimits& Limits() const { return m_limits; }

    // Domains. Add: the domain, or null when the table is full or the name
    // is taken.
    SDomain* AddDomain(std::string_view name, std::int32_t maxVariables, std::int32_t maxLists,
                       std::int32_t maxJournals, bool copyName = false);
    SDomain* FindDomain(std::string_view name) const { return m_domains.Find(name); }
    CNameTable<SDomain>& Domains() { return m_domains; }
    const CNameTable<SDomain>& Domains() const { return m_domains; }
    void EnlargeDomains(std::size_t by) { m_domains.Enlarge(by); }
    // Deletes a domain with its variables, lists and journals: 0 or -1.
    int DeleteDomain(std::string_view name);
    // Deletes every object of the VMD; the capacities stay.
    void Clear();

    // Variables. `domain` is used at domain scope, `aa` at association
    // scope. Null when the scope's table is full, the name is taken, the
    // domain or type is missing, or the data is smaller than the type.
    SVariable* AddVariable(Scope scope, SDomain* domain, std::string_view name, std::uint32_t typeId,
                           const CTypeRegistry& types, std::uint8_t* data, std::size_t dataSize,
                           bool copyName = false, SAssociationObjects* aa = nullptr);
    SVariable* FindVariable(Scope scope, const SDomain* domain, std::string_view name,
                            const SAssociationObjects* aa = nullptr) const;
    int DeleteVariable(Scope scope, SDomain* domain, std::string_view name, SAssociationObjects* aa = nullptr);
    CNameTable<SVariable>& VmdVariables() { return m_variables; }
    const CNameTable<SVariable>& VmdVariables() const { return m_variables; }

    // Named variable lists, same scope rules.
    SNamedVariableList* AddList(Scope scope, SDomain* domain, std::string_view name,
                                std::vector<SObjectName> members, bool deletable, bool copyName = false,
                                SAssociationObjects* aa = nullptr);
    SNamedVariableList* FindList(Scope scope, const SDomain* domain, std::string_view name,
                                 const SAssociationObjects* aa = nullptr) const;
    // 0 deleted; -1 not found; -2 not deletable.
    int DeleteList(Scope scope, SDomain* domain, std::string_view name, SAssociationObjects* aa = nullptr);
    CNameTable<SNamedVariableList>& VmdLists() { return m_lists; }

    // Journals live in their domain; the VMD journal table bounds how many
    // exist in all (enlarged by the loader when full).
    SJournal* AddJournal(SDomain* domain, std::string_view name, bool copyName = false);
    SJournal* FindJournal(const SDomain* domain, std::string_view name) const;
    std::size_t JournalCount() const { return m_journalCount; }
    std::size_t JournalCapacity() const { return m_journalCapacity; }
    void EnlargeJournals(std::size_t by) { m_journalCapacity += by; }

    // Resolves "Item$Comp$Leaf" at a scope: the variable named up to the
    // first "$", and the element index of the component path inside its
    // type (0 for the whole variable). 0 or -1.
    int Resolve(Scope scope, const SDomain* domain, std::string_view item, SVariable*& variable,
                std::size_t& elementIndex, const SAssociationObjects* aa = nullptr) const;

    // Resolve() and the component's place in the data: 0 or -1.
    int FindSubVariable(Scope scope, const SDomain* domain, std::string_view item, SSubVariable& sub,
                        const SAssociationObjects* aa = nullptr) const;

    // The names GetNameList lists for an object class at a scope (domain
    // scope: `domain`; association scope: `aa`), in ascending byte-wise
    // order, each once: listed domains; variables with the "$" component
    // paths of logical nodes; lists; a domain's journals. A name list is
    // read in pages: a page continues with the first name after the last
    // one of the page before (FirstNameAfter), so that every name comes
    // once even when the objects change between pages.
    void ListNames(NameClass cls, Scope scope, const SDomain* domain, const SAssociationObjects* aa,
                   std::vector<std::string>& out) const;
    // The same names, sorted once and kept until the table they come from
    // changes (an object added or removed), so that each page of a browse
    // costs a binary search and its own names, not a sort of the domain.
    // Association-scope names are built anew: they are few and their
    // tables come and go with the associations. `listed` and `logicalNode`
    // are set when the object is added, before its names are listed. Valid
    // until the next call or change of the VMD.
    const std::vector<std::string>& SortedNames(NameClass cls, Scope scope, const SDomain* domain,
                                                const SAssociationObjects* aa) const;

private:
    void BuildNames(NameClass cls, Scope scope, const SDomain* domain, const SAssociationObjects* aa,
                    std::vector<std::string>& out) const;
    struct SNameCache {
        std::uint64_t version = 0;
        std::vector<std::string> names;
    };

    SKitLimits m_limits;
    CNameTable<SDomain> m_domains;
    CNameTable<SVariable> m_variables;
    CNameTable<SNamedVariableList> m_lists;
    std::size_t m_journalCount = 0;
    std::size_t m_journalCapacity = 0;
    // Sorted names by the table they come from (SortedNames).
    mutable std::unordered_map<const void*, SNameCache> m_nameCache;
    mutable std::vector<std::string> m_uncachedNames;
};

// Index of the first name of a sorted list (ListNames) above `after`.
std::size_t FirstNameAfter(const std::vector<std::string>& sorted, std::string_view after);

// Element index of a "$"-separated component path below the element at
// `index` (a structure): 0 with the index, or -1 when a component is missing.
int FindComponent(RtSpan type, std::size_t index, std::string_view path, std::size_t& found);

}  // namespace MmsKit
