/*
 * Finds parameter rows by id through an index array built at compile time, and by name through a
 * linear scan. A static_assert refuses repeated names, or repeated ids other than none. Unknown
 * ids throw std::out_of_range; unknown names give ParamId::none.
 */
#include <params/param_table.h>

#include <cmath>
#include <stdexcept>

namespace BrellixCore {

namespace {

using param_rows::rows;

// For each id, the position of its row in `rows`, or -1.
constexpr std::array<int, param_id_limit> row_index_by_id = [] {
    std::array<int, param_id_limit> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows with id none get no entry, so they can never be found by id.
        if (rows[i].id != ParamId::none) index[index_of(rows[i].id)] = static_cast<int>(i);
    }
    return index;
}();

constexpr bool ids_and_names_unique()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i].name == rows[j].name) return false;
            // Several rows may share the id none.
            if (rows[i].id != ParamId::none && rows[i].id == rows[j].id) return false;
        }
    }
    return true;
}
static_assert(ids_and_names_unique(), "every parameter and group needs its own id and name");

const ParamRow& row_of(std::int32_t id)
{
    // Negative ids are refused first, so the size_t casts never wrap.
    if (id < 0 || id >= param_id_limit || row_index_by_id[static_cast<std::size_t>(id)] < 0) {
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    return rows[static_cast<std::size_t>(row_index_by_id[static_cast<std::size_t>(id)])];
}

}  // namespace

const ParamRow& param_row(ParamId id)
{
    return row_of(static_cast<std::int32_t>(id));
}

std::string_view ParamNameTable::at(ParamId id)
{
    return param_row(id).name;
}

std::string_view ParamNameTable::at(std::int32_t id)
{
    return row_of(id).name;
}

std::string param_name(ParamId id)
{
    return std::string(param_row(id).name);
}

float slider_increment(const ParamRow& row)
{
    const float width = row.increment_width != 0.0
                            ? static_cast<float>(row.increment_width)
                            : std::fabs(static_cast<float>(row.max) - static_cast<float>(row.min));
    // For min 0 and max 100 with no increment width, the step is 0.1 / 100 = 0.001.
    return static_cast<float>(0.1 / static_cast<double>(width));
}

ParamId param_id_of(std::string_view name)
{
    for (const ParamRow& row : rows) {
        // Names are unique, so the first match is the only one.
        if (row.name == name) return row.id;
    }
    return ParamId::none;
}

}  // namespace BrellixCore
