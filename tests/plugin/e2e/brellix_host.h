// One generated resource tree, one state folder and the effect's bundle loaded by the headless
// host, shared by the tests of one binary (the effect keeps one core context per process), and
// small readers of what the host holds.
#pragma once

#include <ofxhost/host.h>
#include <resgen/resource_tree.h>

#include <test_support/file_text.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brellix_e2e {

namespace fs = std::filesystem;

inline const fs::path bundle_path = PALVORO_BRELLIX_BUNDLE;

// Film stocks the tree carries: a colour stock (the default), a second one and a black-and-white one.
inline const std::vector<std::int32_t> tree_film_stocks = {0, 1, 8};

// The newest log file in a log folder (empty without one).
inline fs::path newest_log(const fs::path& log_folder)
{
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(log_folder)) logs.push_back(entry.path());
    if (logs.empty()) return {};
    return *std::max_element(logs.begin(), logs.end());
}

// The text of the newest log file in a log folder (empty without one).
inline std::string newest_log_text(const fs::path& log_folder)
{
    const fs::path log = newest_log(log_folder);
    return log.empty() ? std::string() : test_support::read_text(log);
}

inline const std::string missing_profile_folder = "Panasonic_GH5_VLog";

struct Session {
    test_support::temp_folder root{"brellix-e2e"};
    test_support::scoped_environment environment;
    BrellixCore::resgen::tree_paths tree;
    std::optional<ofxhost::Plugin> plugin;

    // The bundle at `bundle` loaded by a host of `profile`; a process meets the bundle under one
    // profile only.
    explicit Session(ofxhost::HostProfile profile = ofxhost::HostProfile::Current,
                     const fs::path& bundle = bundle_path)
    {
        tree = BrellixCore::resgen::generate_tree(root.path() / "data", {.film_stocks = tree_film_stocks});
        // One camera whose film LUTs are not installed (its profile is offered for download).
        fs::remove_all(tree.profiles / missing_profile_folder);
        environment.set("ProgramData", (root.path() / "data").string());
        environment.set("LOCALAPPDATA", (root.path() / "state").string());
        ofxhost::HostSettings settings;
        settings.profile = profile;
        plugin = ofxhost::Plugin::load(bundle, {}, settings);
    }

    fs::path log_folder() const { return root.path() / "state" / "Sebrant" / "Logs"; }

    std::string log_text() const { return newest_log_text(log_folder()); }
};

// For tests that run the host as a program on the bundle: a resource tree of one film stock under
// `root`/data and the state under `root`/state, named in this process's environment (which the
// host inherits) for as long as `environment` lives.
inline void prepare_host_runs(const fs::path& root, test_support::scoped_environment& environment)
{
    BrellixCore::resgen::generate_tree(root / "data", {.film_stocks = {0}});
    environment.set("ProgramData", (root / "data").string());
    environment.set("LOCALAPPDATA", (root / "state").string());
}

inline Session& session()
{
    static Session shared;
    return shared;
}

inline double number(const ofxhost::Instance& instance, const std::string& name)
{
    const ofxhost::ParamValue value = instance.value(name);
    if (const auto* ints = std::get_if<std::vector<int>>(&value)) return ints->at(0);
    return std::get<std::vector<double>>(value).at(0);
}

inline std::string text(const ofxhost::Instance& instance, const std::string& name)
{
    return std::get<std::string>(instance.value(name));
}

// The lines of `log` that begin with `prefix`.
inline std::vector<std::string> lines_starting(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The messages the LUT export posted to the host about this instance.
inline std::vector<ofxhost::HostMessage> export_messages(const ofxhost::Instance& instance)
{
    std::vector<ofxhost::HostMessage> found;
    for (const ofxhost::HostMessage& message : ofxhost::messages())
        if (message.handle == instance.handle() && message.id == "PalvoroBrellix.LutExport")
            found.push_back(message);
    return found;
}

}  // namespace brellix_e2e
