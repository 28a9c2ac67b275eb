#pragma once
// The read-only form shared by the catalogue and gamut tables.

#include <cstddef>
#include <stdexcept>

namespace BrellixCore {

// A constant table built on its first use, once and thread-safely (Build returns a function-local
// static). No table therefore depends on the order in which source files are initialised, and
// nothing is built, nor can fail, while the library loads. The table is never written afterwards,
// so any thread may read it without a lock, and no lookup adds anything.
//
// Array-like tables are read by row index (`table[i]`), map-like tables by key (`table.at(k)`,
// `table.find(k)`); a row or key the table does not hold throws std::out_of_range.
template <typename Container, const Container& (*Build)()>
class catalogue_table {
public:
    const Container& get() const { return Build(); }
    operator const Container&() const { return Build(); }  // e.g. to pass the table by reference

    auto begin() const { return Build().begin(); }
    auto end() const { return Build().end(); }
    std::size_t size() const { return Build().size(); }

    // Row i of an array-like table. Indices come from host choice parameters, so they are checked.
    decltype(auto) operator[](std::size_t index) const requires requires(const Container& c)
    {
        c[std::size_t{}];
    }
    {
        const Container& rows = Build();
        if (index >= rows.size()) throw std::out_of_range("catalogue row index out of range");
        return rows[index];
    }

    // The value under key of a map-like table, or nullptr; never inserts.
    template <typename Key>
    requires requires { typename Container::mapped_type; }
    const auto* find(const Key& key) const
    {
        const Container& entries = Build();
        const auto found = entries.find(key);
        using mapped = typename Container::mapped_type;
        return found != entries.end() ? &found->second : static_cast<const mapped*>(nullptr);
    }

    template <typename Key>
    requires requires { typename Container::mapped_type; }
    bool contains(const Key& key) const { return find(key) != nullptr; }

    // The value under key of a map-like table; a missing key throws std::out_of_range.
    template <typename Key>
    requires requires { typename Container::mapped_type; }
    const auto& at(const Key& key) const
    {
        const auto* value = find(key);
        if (value == nullptr) throw std::out_of_range("invalid map<K, T> key");
        return *value;
    }
};

}  // namespace BrellixCore
