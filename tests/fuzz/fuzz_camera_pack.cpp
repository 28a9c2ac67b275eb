// Camera pack files: any bytes either load or fail with std::runtime_error.

#include <Brellix/CameraPack.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const BrellixCore::camerapack::loader loader;
    try {
        const auto pack = loader.parse({data, size});
        (void)pack.checksum();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
