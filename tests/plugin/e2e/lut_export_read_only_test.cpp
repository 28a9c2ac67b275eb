// The LUT export as an ordinary user (root may write any file): a read-only ".cube" is refused,
// keeps its bytes and mode, and the user is told. The export runs in a child process that
// switches to that user and loads the bundle itself, so this binary never loads it. The build
// tree may lie where that user cannot enter (a clone in root's home), so the child loads a copy
// of the bundle from its own folder and keeps its home and kernel cache there.

#include "brellix_host.h"

#include <test_support/child_process.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace brellix_e2e {
namespace {

TEST(LutExportAsOrdinaryUser, ReadOnlyFileIsKeptAndTheUserIsTold)
{
    const test_support::temp_folder folder{"brellix-lut-user"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            const fs::path bundle = folder.path() / bundle_path.filename();
            fs::copy(bundle_path, bundle, fs::copy_options::recursive);
            if (!test_support::become_ordinary_user(folder.path()))
                GTEST_SKIP() << "cannot switch to an ordinary user";
            ASSERT_EQ(::chdir(folder.path().c_str()), 0);
            ::setenv("TMPDIR", folder.path().c_str(), 1);  // the session's folders are made in ours
            ::setenv("HOME", folder.path().c_str(), 1);
            ::setenv("POCL_CACHE_DIR", (folder.path() / "pocl-cache").c_str(), 1);
            Session session(ofxhost::HostProfile::Current, bundle);
            const fs::path looks = session.root.path() / "looks";
            fs::create_directory(looks);
            const fs::path path = looks / "protected.cube";
            test_support::write_text(path, "a protected look");
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

            const auto instance = session.plugin->create_instance();
            {
                test_support::scoped_environment dialog("BRELLIX_LUT_SAVE_PATH", path.string());
                instance->user_edit("3D LUT Size", std::vector<int>{1});
            }
            const std::string text = "Failed to create file:" + path.string() + ": Permission denied";
            EXPECT_EQ(lines_starting(session.log_text(), "[ERR] BrellixPlugin::render_lut: " + text).size(),
                      1u);
            const std::vector<ofxhost::HostMessage> messages = export_messages(*instance);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].type, kOfxMessageError);
            EXPECT_EQ(messages[0].text, "3D LUT export failed: " + text);
            EXPECT_EQ(test_support::read_text(path), "a protected look");
            EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0444));
            EXPECT_EQ(std::distance(fs::directory_iterator(looks), fs::directory_iterator()), 1);
        },
        std::chrono::seconds(300));
    if (end.skipped()) GTEST_SKIP() << "no ordinary user to export as (see the child's output)";
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
}  // namespace brellix_e2e
