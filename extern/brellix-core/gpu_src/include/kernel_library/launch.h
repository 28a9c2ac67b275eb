#pragma once
// Typed kernel launches: one entry per row of the kernel table (kernel_library/kernel_table.h),
//     launch::<kernel name>(backend, dims, arguments in the kernel's order)
// whose parameter types come from the row, so a wrongly typed launch fails to compile on every
// backend (an OpenCL launch would pass an int's bytes to a float parameter unchanged).
//
// A backend is any type with
//     typename Backend::buffer_type                 the float4 buffers
//     typename Backend::template texture_type<N>    textures of N = 1, 2, 3 dimensions
//     backend.launch(std::string_view kernel_name, dims, arguments...)
// where launch receives the dims as given (std::array<std::size_t, N>, or gpu::work_groups_2d
// for the kernels launched over explicit work-groups) and every argument with its exact type:
// std::uint32_t, std::int32_t, float, bool, float4_argument, gpu::local_memory, or a const reference
// to a buffer or texture. opencl_launcher and cuda_launcher (launchers.h) are the real ones.
// A backend that names its device API (`static constexpr backend_api api`) also refuses at
// compile time the kernels of the table that only the other backend starts; backends without it
// (recording backends, test harnesses) take every kernel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <gpu/execute.h>
#include <kernel_library/kernel_params.h>

namespace BrellixCore::kernels {

enum class backend_api { opencl, cuda };

namespace launch {

// A scalar argument of exactly type T: any other arithmetic type is refused at compile time
// (no silent int to float, 64 to 32 bits or int to bool).
template <class T>
class exactly {
public:
    constexpr exactly(T value) : value_(value) {}
    template <class U>
    exactly(U) = delete;

    constexpr T value() const { return value_; }

private:
    T value_;
};

// The host type of a parameter kind for a backend.
template <class Backend, class Kind>
constexpr auto parameter_of()
{
    using params::type_is;
    if constexpr (std::is_same_v<Kind, params::buffer>)
        return type_is<const typename Backend::buffer_type&>{};
    else if constexpr (params::is_image<Kind>)
        return type_is<const typename Backend::template texture_type<Kind::dimensions>&>{};
    else if constexpr (std::is_same_v<Kind, params::local_tile>)
        return type_is<gpu::local_memory>{};
    else if constexpr (std::is_same_v<Kind, params::vec4>)
        return type_is<float4_argument>{};  // a struct: no arithmetic type converts to it
    else
        return type_is<exactly<typename Kind::value_type>>{};
}
template <class Backend, class Kind>
using parameter = typename decltype(parameter_of<Backend, Kind>())::type;

template <class Dims>
using dims_type = std::conditional_t<std::is_same_v<Dims, params::groups_2d>, gpu::work_groups_2d,
                                     std::array<std::size_t, params::rank<Dims>>>;

// Whether a backend starts a kernel that runs on `where`.
template <class Backend>
constexpr bool starts(params::backends where)
{
    if constexpr (requires { Backend::api; }) {
        if (Backend::api == backend_api::opencl) return where != params::cuda_only;
        return where != params::opencl_only;
    } else {
        return true;
    }
}

template <class T>
constexpr T argument_value(exactly<T> value)
{
    return value.value();
}
template <class T>
constexpr const T& argument_value(const T& value)
{
    return value;
}

// One row of the table as a callable: launch::copy(backend, dims, ...) calls operator().
template <params::backends Where, class Dims, class... Kinds>
struct kernel {
    static constexpr params::backends where = Where;
    using dims = Dims;
    using kinds = params::kind_list<Kinds...>;

    std::string_view name;

    // The backend may be a temporary view (launch::copy(opencl_launcher{queue, program}, ...)).
    template <class Backend>
    void operator()(Backend&& backend, const dims_type<Dims>& launch_dims,
                    parameter<std::remove_cvref_t<Backend>, Kinds>... args) const
    {
        static_assert(starts<std::remove_cvref_t<Backend>>(Where),
                      "this kernel runs on the other backend only (see its row in the kernel table)");
        backend.launch(name, launch_dims, argument_value(args)...);
    }
};

namespace rows {
using namespace params;
#define BRELLIX_KERNEL(name, where, dims, ...) inline constexpr kernel<where, dims, __VA_ARGS__> name{#name};
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL
}  // namespace rows

#define BRELLIX_KERNEL(name, ...) using rows::name;
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL

}  // namespace launch
}  // namespace BrellixCore::kernels
