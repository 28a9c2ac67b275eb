// Film LUT files: both containers and both payload kinds. Any bytes either give tables or fail
// with the exceptions the readers document.

#include <Brellix/FilmLutData.h>
#include <Brellix/ScrambledContainer.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    for (const bool version_2 : {false, true}) {
        try {
            const auto payload = version_2 ? BrellixCore::unscramble_v2(file) : BrellixCore::unscramble(file);
            try {
                (void)BrellixCore::tin_to_1d_table(payload);
                (void)BrellixCore::tin_to_3d_table(payload);
            } catch (const std::invalid_argument&) {
            }
        } catch (const std::runtime_error&) {
        } catch (const std::length_error&) {
        }
    }
    return 0;
}
