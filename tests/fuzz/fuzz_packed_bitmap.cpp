// Packed bitmap files: any bytes either give a bitmap or fail with std::runtime_error or the
// decompressor's exception. The first byte picks what the rest is: a whole file, the gzip stream
// of a file, or the bitmap file itself, which is then compressed and packed here so that the
// fuzzer reaches the header and size checks behind the decompressor.

#include <Brellix/Bitmap.h>

#include <crypto++/cryptlib.h>
#include <crypto++/filters.h>
#include <crypto++/gzip.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

// A version-1 container whose substitution table maps every byte to itself.
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> file(payload.begin(), payload.end());
    for (int b = 0; b < 256; ++b) file.push_back(static_cast<std::uint8_t>(b));
    file.resize(file.size() + 173);
    return file;
}

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> data)
{
    std::string compressed;
    CryptoPP::Gzip zipper(new CryptoPP::StringSink(compressed), 1);
    zipper.Put(data.data(), data.size());
    zipper.MessageEnd();
    return {compressed.begin(), compressed.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<std::uint8_t> file;
    switch (data[0] % 3) {
        case 0:
            file.assign(rest.begin(), rest.end());
            break;
        case 1:
            file = pack(rest);
            break;
        default:
            file = pack(gzip(rest));
            break;
    }
    try {
        const auto bitmap = BrellixCore::Bitmap::from_packed(file);
        if (bitmap.pixels().size() !=
            static_cast<std::size_t>(bitmap.row_bytes()) * static_cast<std::size_t>(bitmap.height()))
            __builtin_trap();
    } catch (const std::runtime_error&) {
    } catch (const CryptoPP::Exception&) {
    }
    return 0;
}
