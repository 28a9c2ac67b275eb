// Camera lists: any bytes, read as either kind of list, either give profiles or fail with an
// exception derived from std::exception; however deeply they nest, the stack stays small.

#include <Brellix/CameraXmlParser.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto kind : {BrellixCore::camera_list_kind::pv, BrellixCore::camera_list_kind::ty}) {
        try {
            (void)BrellixCore::CameraXmlParser::read_camera_list(text, kind);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
