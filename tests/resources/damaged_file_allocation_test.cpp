// Damaged files whose length fields claim far more than the file holds are refused without
// allocating what they claim: no single allocation comes near the claimed sizes (gigabytes), each
// stays within a small multiple of the bytes actually given.

#include <Brellix/Bitmap.h>
#include <Brellix/CameraPack.h>
#include <Brellix/ScrambledContainer.h>

#include "resource_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Every allocation through operator new goes past here; while `tracking`, the largest request
// is kept.
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest_request{0};

}  // namespace

void* operator new(std::size_t size)
{
    if (tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = largest_request.load();
        while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Not inlined: GCC would take free() of memory from operator new for a mismatched pair.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    ::operator delete(memory);
}

namespace BrellixCore {
namespace {

using namespace resource_bytes;

constexpr std::size_t allowed_request = 1u << 20;  // far above every input here, far below a claim

// The largest allocation that `read` makes before it fails with a std::exception.
std::size_t largest_allocation_of_failing(const std::function<void()>& read)
{
    largest_request = 0;
    tracking = true;
    bool failed = false;
    try {
        read();
    } catch (const std::exception&) {
        failed = true;
    }
    tracking = false;
    EXPECT_TRUE(failed) << "the damaged file was accepted";
    return largest_request;
}

// A camera pack file of version 0 with one chunk of the given header and payload bytes.
bytes pack_with_chunk(std::uint32_t claimed_size, std::uint32_t type, const bytes& payload)
{
    bytes file;
    put_u32(file, 0);
    put_u32(file, 0);
    put_u32(file, claimed_size);
    put_u32(file, type);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

bytes lut_chunk(std::uint32_t channels, std::uint32_t size)
{
    bytes payload;
    put_u32(payload, channels);
    put_u32(payload, size);
    payload.resize(payload.size() + 64, 0);
    return pack_with_chunk(static_cast<std::uint32_t>(payload.size()), 16, payload);
}

TEST(DamagedFileAllocation, ClaimedSizesAreCheckedBeforeAnythingIsAllocated)
{
    const camerapack::loader packs;
    const bytes few_pixels(100, 0x80);
    // 20,000 x 20,000 four-channel pixels: 1.6 GB, a size a bitmap may have, but not this file.
    const bytes large_header = bitmap_file(2, 20000, 20000, few_pixels);
    bytes v2_claiming_free_bytes = container_v2({}, 0);
    v2_claiming_free_bytes[v2_claiming_free_bytes.size() - 174] = 255;

    const std::pair<const char*, std::function<void()>> damaged[] = {
        {"pack chunk of 4 GiB",
         [&] {
             packs.parse(pack_with_chunk(0xFFFFFFFFu, 3, bytes(10, 'a')));
         }},
        {"pack LUT of 2^33 values",
         [&] {
             packs.parse(lut_chunk(1, 0x800));
         }},
        {"pack LUT of (2^32 - 1)^4 values",
         [&] {
             packs.parse(lut_chunk(0xFFFFFFFFu, 0xFFFFFFFFu));
         }},
        {"plain bitmap of 1.6 GB",
         [&] {
             Bitmap::from_plain(large_header);
         }},
        {"plain bitmap of 8.6 GB",
         [&] {
             Bitmap::from_plain(bitmap_file(2, 46341, 46341, few_pixels));
         }},
        {"packed bitmap of 1.6 GB",
         [&] {
             Bitmap::from_packed(container_v1(gzip(large_header)));
         }},
        {"packed bitmap inflating 16 MiB past a 2 x 2 header",
         [&] {
             Bitmap::from_packed(container_v1(gzip(bitmap_file(2, 2, 2, bytes(16)), 16u << 20)));
         }},
        {"version-2 container with more free bytes than bytes",
         [&] {
             unscramble_v2(v2_claiming_free_bytes);
         }},
        {"blank bitmap of 16 GiB",
         [] {
             Bitmap(65536, 65536, PixelFormat::rgba);
         }},
    };
    for (const auto& [name, read] : damaged)
        EXPECT_LT(largest_allocation_of_failing(read), allowed_request) << name;
}

}  // namespace
}  // namespace BrellixCore
