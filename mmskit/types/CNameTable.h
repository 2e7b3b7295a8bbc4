// Table of named objects kept sorted by name (byte order, as GetNameList
// lists them), with a capacity that callers may enlarge. Owns its objects.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace MmsKit {

// Versions of name tables, from one counter for tables of every kind.
inline std::uint64_t NextNameTableVersion()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

template <typename T>
class CNameTable {
public:
    explicit CNameTable(std::size_t capacity = 0) : m_capacity(capacity) {}

    std::size_t Count() const { return m_items.size(); }
    std::size_t Capacity() const { return m_capacity; }
    bool Full() const { return m_items.size() >= m_capacity; }
    void Enlarge(std::size_t by) { m_capacity += by; }

    // Adds the object under its Name(): the stored object, or null when the
    // table is full or the name is taken (the object is then dropped).
    T* Add(std::unique_ptr<T> item)
    {
        if (!item || Full()) {
            return nullptr;
        }
        const auto found = LowerBound(item->Name());
        if (found != m_items.end() && (*found)->Name() == item->Name()) {
            return nullptr;
        }
        T* added = m_items.insert(found, std::move(item))->get();
        Changed();
        return added;
    }

    T* Find(std::string_view name) const
    {
        auto it = LowerBound(name);
        return it != m_items.end() && (*it)->Name() == name ? it->get() : nullptr;
    }

    // Removes and returns the object, or null when none has the name.
    std::unique_ptr<T> Remove(std::string_view name)
    {
        const auto found = LowerBound(name);
        if (found == m_items.end() || (*found)->Name() != name) {
            return nullptr;
        }
        const auto it = m_items.begin() + (found - m_items.cbegin());
        std::unique_ptr<T> item = std::move(*it);
        m_items.erase(it);
        Changed();
        return item;
    }

    // Index of the first object whose name sorts after `name` (all when empty),
    // for GetNameList's continueAfter.
    std::size_t FirstAfter(std::string_view name) const
    {
        if (name.empty()) {
            return 0;
        }
        auto it = std::upper_bound(m_items.begin(), m_items.end(), name,
                                   [](std::string_view n, const std::unique_ptr<T>& p) { return n < p->Name(); });
        return static_cast<std::size_t>(it - m_items.begin());
    }

    T* At(std::size_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }

    // Changes with every object added or removed, and differs between any
    // two tables of the process: names derived from the table stay valid
    // while its version does.
    std::uint64_t Version() const { return m_version; }

private:
    void Changed() { m_version = NextNameTableVersion(); }

    auto LowerBound(std::string_view name) const
    {
        return std::lower_bound(m_items.begin(), m_items.end(), name,
                                [](const std::unique_ptr<T>& p, std::string_view n) { return p->Name() < n; });
    }

    std::vector<std::unique_ptr<T>> m_items;
    std::size_t m_capacity;
    std::uint64_t m_version = NextNameTableVersion();
};

}  // namespace MmsKit
