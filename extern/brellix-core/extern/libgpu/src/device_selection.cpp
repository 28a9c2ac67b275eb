// The choice of the plug-in's own device: the best CUDA device, else the best OpenCL device.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <colorscience/logger.h>
#include <gpu/detail/calls.h>
#include <gpu/objects.h>

namespace BrellixCore::gpu {

using detail::cuda_api;
using detail::opencl_api;

int MapSMtoCores(int major, int minor)
{
    struct sm_cores {
        int sm;  // major * 16 + minor
        int cores;
    };
    static constexpr std::array<sm_cores, 16> table = {{
        {0x30, 192},
        {0x32, 192},
        {0x35, 192},
        {0x37, 192},
        {0x50, 128},
        {0x52, 128},
        {0x53, 128},
        {0x60, 64},
        {0x61, 128},
        {0x62, 128},
        {0x70, 64},
        {0x72, 64},
        {0x75, 64},
        {0x80, 64},
        {0x86, 128},
        {0x87, 128},
    }};
    const int key = major * 16 + minor;
    for (const sm_cores& row : table)
        if (row.sm == key) return row.cores;
    const int fallback = table.back().cores;
    std::printf("MapSMtoCores for SM %d.%d is undefined.  Default to use %d Cores/SM\n", major, minor,
                fallback);
    return fallback;
}

namespace {

// The built device code runs on compute capability 7.5 and newer only.
constexpr int oldest_runnable_major = 7;
constexpr int oldest_runnable_minor = 5;
constexpr int compute_mode_prohibited = 2;

template <typename Candidate>
void order_by_score(std::vector<Candidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.better_than(b); });
}

}  // namespace

template <>
cu_device default_device<cuda>()
{
    int count = 0;
    if (const int result = cuda_api().get_device_count(&count); result != 0)
        detail::throw_cuda_error("Failed to get number of CUDA GPU devices! ", result);
    if (count == 0) throw std::runtime_error("No devices supporting CUDA!");

    struct candidate {
        int ordinal;
        std::uint64_t score;
        bool better_than(const candidate& other) const { return score > other.score; }
    };
    std::vector<candidate> candidates;
    for (int ordinal = 0; ordinal < count; ++ordinal) {
        detail::cuda_device_properties properties;
        if (cuda_api().get_device_properties(&properties, ordinal) != 0) {
            detail::clear_cuda_error();
            log_message(log_warning, "default_device<cuda>", __FILE__, __LINE__,
                        "Failed to get properties for CUDA device %d", ordinal);
            continue;
        }
        if (properties.compute_mode == compute_mode_prohibited) continue;
        const bool runnable =
            properties.major > oldest_runnable_major ||
            (properties.major == oldest_runnable_major && properties.minor >= oldest_runnable_minor);
        if (!runnable || properties.major > 9998) continue;
        const std::uint64_t score =
            static_cast<std::uint64_t>(MapSMtoCores(properties.major, properties.minor)) *
            static_cast<std::uint64_t>(std::max(properties.multiprocessor_count, 0)) *
            static_cast<std::uint64_t>(std::max(properties.clock_rate_khz, 0));
        if (score != 0) candidates.push_back({ordinal, score});
    }
    if (candidates.empty()) throw std::runtime_error("No devices supporting CUDA 3.0 or up found!");
    order_by_score(candidates);
    return cu_device(candidates.front().ordinal, false);
}

namespace {

std::vector<cl_device_id> devices_of_type(cl_platform_id platform, cl_device_type type)
{
    cl_uint count = 0;
    if (opencl_api().get_device_ids(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0)
        return {};
    std::vector<cl_device_id> ids(count);
    if (opencl_api().get_device_ids(platform, type, count, ids.data(), nullptr) != CL_SUCCESS) return {};
    return ids;
}

}  // namespace

template <>
cl_device default_device<opencl>()
{
    cl_uint platform_count = 0;
    std::vector<cl_platform_id> platforms;
    if (opencl_api().get_platform_ids(0, nullptr, &platform_count) == CL_SUCCESS && platform_count > 0) {
        platforms.resize(platform_count);
        if (opencl_api().get_platform_ids(platform_count, platforms.data(), nullptr) != CL_SUCCESS)
            platforms.clear();
    }

    std::unordered_map<cl_platform_id, std::vector<cl_device_id>> per_platform;
    for (cl_platform_id platform : platforms) {
        std::vector<cl_device_id>& ids = per_platform[platform];
        for (cl_device_type type : {CL_DEVICE_TYPE_CPU, CL_DEVICE_TYPE_GPU}) {
            const std::vector<cl_device_id> found = devices_of_type(platform, type);
            ids.insert(ids.end(), found.begin(), found.end());
        }
    }

    struct candidate {
        cl_device_id id;
        std::uint64_t score;
        cl_ulong memory;
        bool better_than(const candidate& other) const
        {
            return score != other.score ? score > other.score : memory > other.memory;
        }
    };
    std::vector<candidate> candidates;
    for (const auto& [platform, ids] : per_platform) {
        for (cl_device_id id : ids) {
            cl_ulong memory = 0;
            cl_bool image_support = CL_FALSE;
            std::array<char, 1024> vendor{};
            cl_uint clock_mhz = 0;
            const std::array<cl_int, 4> results = {
                opencl_api().get_device_info(id, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof memory, &memory, nullptr),
                opencl_api().get_device_info(id, CL_DEVICE_IMAGE_SUPPORT, sizeof image_support,
                                             &image_support, nullptr),
                opencl_api().get_device_info(id, CL_DEVICE_VENDOR, vendor.size(), vendor.data(), nullptr),
                opencl_api().get_device_info(id, CL_DEVICE_MAX_CLOCK_FREQUENCY, sizeof clock_mhz, &clock_mhz,
                                             nullptr),
            };
            for (cl_int result : results)
                if (result != CL_SUCCESS)
                    throw std::runtime_error("Failed to retrieve device info for OpenCL GPU device! " +
                                             cl_error_name(result));
            vendor.back() = '\0';
            std::string vendor_text(vendor.data());
            std::transform(vendor_text.begin(), vendor_text.end(), vendor_text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::uint64_t score = static_cast<std::uint64_t>(clock_mhz) *
                                        (vendor_text.find("intel") != std::string::npos ? 10 : 1);
            if (image_support != CL_FALSE) candidates.push_back({id, score, memory});
        }
    }
    if (candidates.empty()) throw std::runtime_error("No devices supporting OpenCL!");
    order_by_score(candidates);
    return cl_device(candidates.front().id, false);
}

device default_device()
{
    try {
        return default_device<cuda>();
    } catch (const std::runtime_error&) {
        return default_device<opencl>();
    }
}

}  // namespace BrellixCore::gpu
