// Grain response files: any bytes either give five values or fail with std::runtime_error.

#include <Brellix/GrainResponse.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)BrellixCore::parse_grain_response({data, size});
    } catch (const std::runtime_error&) {
    }
    return 0;
}
