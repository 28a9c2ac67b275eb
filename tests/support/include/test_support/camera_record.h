#pragma once

// A camera list record made in a test: only what names it, the rest as a fresh record has it.

#include <Brellix/CameraProfile.h>

#include <cstdint>
#include <string>
#include <utility>

namespace test_support {

inline BrellixCore::CameraProfile camera(std::uint32_t id, std::string make, std::string model,
                                         std::string name)
{
    return {.id = id, .manufacturer = std::move(make), .model = std::move(model), .name = std::move(name)};
}

}  // namespace test_support
