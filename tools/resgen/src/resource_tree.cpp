// Writes the whole tree: which file goes where, from the builders of the other files.

#include "byte_writer.h"

#include <colorscience/catalogue.h>
#include <platform/file.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <set>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace fs = std::filesystem;

namespace {

// Written beside its name and put in place whole, as every file writer here replaces files: a
// tree generated again over an older one never holds a part-written file, nor follows a link
// another user planted in a shared folder.
void write_file(const fs::path& path, std::span<const std::uint8_t> content)
{
    try {
        platform::file_replacement file(path);
        file.write(content.data(), content.size());
        file.commit();
    } catch (const std::system_error& e) {
        throw std::runtime_error("Cannot write " + path.string() + ": " + platform::failure_reason(e));
    }
}

// Made as every folder is (platform::make_folders): never through another user's link in a
// shared folder, which is refused, naming it, before anything is made there.
void make_folder(const fs::path& folder)
{
    try {
        platform::make_folders(folder);
    } catch (const std::system_error& e) {
        throw std::runtime_error("Cannot make the folder " + folder.string() + ": " +
                                 platform::failure_reason(e));
    }
}

std::vector<camera> selected_cameras(const tree_options& options)
{
    const std::vector<camera>& all = camera_catalogue();
    if (options.cameras.empty()) return all;
    std::vector<camera> chosen;
    for (const std::uint32_t id : options.cameras) {
        const auto found = std::find_if(all.begin(), all.end(), [id](const camera& c) { return c.id == id; });
        if (found == all.end()) throw std::invalid_argument("Unknown camera id: " + std::to_string(id));
        chosen.push_back(*found);
    }
    return chosen;
}

std::vector<std::int32_t> selected_stocks(const tree_options& options)
{
    std::vector<std::int32_t> stocks = options.film_stocks;
    if (stocks.empty())
        for (std::size_t i = 0; i < film_stock_count; ++i) stocks.push_back(static_cast<std::int32_t>(i));
    for (const std::int32_t stock : stocks)
        if (stock < 0 || static_cast<std::size_t>(stock) >= film_stock_count)
            throw std::invalid_argument("Unknown film stock: " + std::to_string(stock));
    return stocks;
}

const FilmStock& stock_row(std::int32_t stock)
{
    return FilmStockTable[static_cast<std::size_t>(stock)];
}

// A LUT file in the container of its extension; the free bytes of version 2 vary with the file.
bytes lut_container(const std::string& extension, const bytes& payload, const std::string& name)
{
    const std::uint32_t seed = detail::text_seed(name);
    return extension == ".tun" ? container_v2(payload, static_cast<std::uint8_t>(seed), seed)
                               : container_v1(payload, seed);
}

bytes text_bytes(const std::string& text)
{
    return bytes(text.begin(), text.end());
}

// One file of the tree and the builder of its bytes.
struct file_job {
    fs::path path;
    std::function<bytes()> build;
};

// Builds and writes every file, on a few threads; the first failure is rethrown after all stop.
void run_jobs(const std::vector<file_job>& jobs)
{
    // Before the threads race; a folder made once is not made again.
    std::set<fs::path> folders;
    for (const file_job& job : jobs) folders.insert(job.path.parent_path());
    for (const fs::path& folder : folders) make_folder(folder);

    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                write_file(jobs[i].path, jobs[i].build());
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failure_lock);
                if (!failure) failure = std::current_exception();
                next = jobs.size();
            }
        }
    };
    const unsigned thread_count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    {
        std::vector<std::jthread> threads;
        try {
            for (unsigned t = 1; t < thread_count; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // A thread that cannot be started (a caller's process limit): those started and this
            // one do the work.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string film_lut_extension(std::int32_t film_stock)
{
    return film_stock % 2 == 0 ? ".tun" : ".tin";
}

tree_paths generate_tree(const fs::path& root, const tree_options& options)
{
    const tree_paths paths{root / "Sebrant", root / "Sebrant" / "ResourcesBRELLIX",
                           root / "Sebrant" / "Profiles", root / "Sebrant" / "TYProfiles"};
    const std::vector<camera> cameras = selected_cameras(options);
    const std::vector<std::int32_t> stocks = selected_stocks(options);
    for (const fs::path& folder : {paths.resources, paths.profiles, paths.ty_profiles}) make_folder(folder);

    // Every file as a job; each job's bytes depend on nothing but its inputs, so the jobs may run
    // on several threads and the tree is the same.
    std::vector<file_job> jobs;
    if (options.camera_lists) {
        jobs.push_back({paths.resources / "pvCamList_v1.xml", [cameras] {
                            return text_bytes(pv_camera_list_xml(cameras));
                        }});
        jobs.push_back({paths.resources / "tyCamList_v1.xml", [cameras] {
                            return text_bytes(ty_camera_list_xml(cameras));
                        }});
    }
    if (options.camera_packs)
        for (const camera& c : cameras)
            if (c.log)
                jobs.push_back({paths.ty_profiles / c.pack / (c.pack + ".pack"), [c] {
                                    return camera_pack_file(c);
                                }});

    if (options.film_luts) {
        std::set<std::string> written_tins;  // profiles that share a LUT name share its files
        for (const camera& c : cameras) {
            if (!written_tins.insert(c.tin).second) continue;
            for (const std::int32_t stock : stocks) {
                const std::string extension = film_lut_extension(stock);
                const std::string name = c.tin + "_" + stock_row(stock).code + extension;
                jobs.push_back({paths.profiles / c.tin / name, [c, stock, extension, name] {
                                    return lut_container(extension, film_lut_payload(c, stock), name);
                                }});
            }
        }
    }

    std::set<std::string> written_grain_maps;  // stocks may share one grain map
    for (const std::int32_t stock : stocks) {
        const FilmStock& row = stock_row(stock);
        if (options.view_luts) {
            const std::string name = row.view_lut + ".tun";
            const bool one_channel = row.channels == 1;
            jobs.push_back(
                {paths.resources / name, [stock, name, one_channel] {
                     return lut_container(
                         ".tun", one_channel ? view_lut_1d_payload(stock) : view_lut_3d_payload(stock), name);
                 }});
        }
        if (options.grain_responses) {
            const std::string name = row.grain_name + ".emoGrain";
            jobs.push_back({paths.resources / name, [stock, name] {
                                return container_v1(grain_response_payload(stock), detail::text_seed(name));
                            }});
        }
        if (options.raw_grain_maps && written_grain_maps.insert(row.guid).second) {
            const std::string guid = row.guid;
            jobs.push_back({paths.resources / (guid + ".bin"), [guid] {
                                return raw_grain_map_file(guid);
                            }});
        }
    }

    if (options.overlay_images)
        for (const std::string& name : overlay_image_names())
            jobs.push_back({paths.resources / name.substr(1), [name] {
                                return overlay_image_file(name);
                            }});

    run_jobs(jobs);
    return paths;
}

}  // namespace BrellixCore::resgen
