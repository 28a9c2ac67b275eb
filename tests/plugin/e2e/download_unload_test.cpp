// A host that unloads the bundle (dlclose, as on a plug-in rescan) while a camera-profile download
// runs on: the download's thread outlives the effect, and the process survives when it ends. The
// bundle is loaded in a child process: a bundle kept loaded stays for the rest of its process, and
// a crash must not take the test with it.

#include "brellix_host.h"

#include <test_support/child_process.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <dlfcn.h>

namespace brellix_e2e {
namespace {

TEST(DownloadUnload, ProcessSurvivesAnUnloadDuringADownload)
{
    const test_support::temp_folder folder{"brellix-unload"};
    const fs::path ended = folder.path() / "utility-ended";
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ::setenv("TMPDIR", folder.path().c_str(), 1);  // the session's folders are made in ours
            std::optional<Session> session(std::in_place);
            // The maker's utility stands in as a download that runs far longer than an unload waits.
            const fs::path utility = session->tree.maker / "PVUtilities_v2.exe";
            test_support::write_text(utility,
                                     "#!/bin/sh\nsleep 3\necho ended > \"" + ended.string() + "\"\n");
            fs::permissions(utility, fs::perms::owner_all);
            {
                const auto instance = session->plugin->create_instance();
                instance->user_edit("Make", std::vector<int>{3});  // Panasonic: its profile is missing
                ASSERT_FALSE(instance->param("Download Camera Profile").secret);
                instance->user_press("Download Camera Profile");
            }
            session->plugin.reset();  // the unload action

            // The host closes its handle of the binary (Plugin::load opened it once); ours as well.
            const fs::path binary = bundle_path / "Contents" / "Linux-x86-64" / "PalvoroBrellix.ofx";
            void* handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(handle, nullptr);
            ::dlclose(handle);
            ::dlclose(handle);
            EXPECT_FALSE(fs::exists(ended)) << "the download ended before the unload";

            // The utility ends; its thread then returns into the bundle's code.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(ended) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(fs::exists(ended));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the thread's last steps
        },
        std::chrono::seconds(300));
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
}  // namespace brellix_e2e
