// Plain bitmap files: any bytes either give a bitmap or fail with std::runtime_error.

#include <Brellix/Bitmap.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto bitmap = BrellixCore::Bitmap::from_plain({data, size});
        if (bitmap.pixels().size() !=
            static_cast<std::size_t>(bitmap.row_bytes()) * static_cast<std::size_t>(bitmap.height()))
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
