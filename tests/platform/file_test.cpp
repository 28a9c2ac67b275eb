#include <platform/file.h>
#include <platform/file_lock.h>

#include <gtest/gtest.h>
#include <test_support/shared_folder.h>
#include <test_support/child_process.h>
#include <test_support/failure_text.h>
#include <test_support/file_size_limit.h>
#include <test_support/file_text.h>
#include <test_support/odd_files.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace BrellixCore::platform;
using test_support::failure_text;
using test_support::folder_entries;

class FileTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& content)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    const test_support::temp_folder temp_folder_{"brellix-platform"};
    const fs::path& folder_ = temp_folder_.path();
};

// `create` is refused as not_made_here with `error`, naming `name` and what is there, `found`.
void expect_not_made_here(const std::function<void()>& create, int error, const fs::path& name,
                          const std::string& found)
{
    try {
        create();
        ADD_FAILURE() << "made or opened " << name;
    } catch (const not_made_here& e) {
        EXPECT_EQ(e.code().value(), error);
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.found(), found);
    }
}

TEST_F(FileTest, ReadsWholeRegularFilesUpToTheCap)
{
    const std::string content("bytes\0with zero\xff", 17);
    const auto bytes = read_file_bytes(write("data.bin", content), content.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

    EXPECT_TRUE(read_file_bytes(write("empty.bin", ""), 0).empty());

    const fs::path large = write("large.bin", content);
    EXPECT_EQ(failure_text<std::runtime_error>([&] { read_file_bytes(large, content.size() - 1); }),
              large.string() + ": File too large");
}

TEST_F(FileTest, AnythingButARegularFileFailsLikeAnUnopenableFile)
{
    const fs::path missing = folder_ / "missing.bin";
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_file_bytes(missing, 100); }),
              missing.string() + ": No such file or directory");

    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_file_bytes(folder_, 100); }),
              folder_.string() + ": Is a directory");

    // A FIFO without a writer would block a plain open; it must fail at once instead.
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_file_bytes(fifo, 100); }),
              fifo.string() + ": Invalid argument");
}

TEST_F(FileTest, ExclusiveLockIsHeldUntilItsDescriptorCloses)
{
    const fs::path path = write("locked.txt", "x");
    unique_fd holder = open_file(path, O_RDONLY);
    unique_fd other = open_file(path, O_RDONLY);
    ASSERT_TRUE(holder && other);

    EXPECT_TRUE(try_lock_exclusive(holder.get()));
    EXPECT_FALSE(try_lock_exclusive(other.get()));  // Another open description, same process.
    holder.reset();
    EXPECT_TRUE(try_lock_exclusive(other.get()));

    // Folders can be locked too (the log folder during housekeeping).
    unique_fd folder = open_file(folder_, O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(try_lock_exclusive(folder.get()));
}

TEST_F(FileTest, OpenedDescriptorsAreClosedOnExec)
{
    unique_fd file = open_file(write("f.txt", ""), O_RDONLY);
    ASSERT_TRUE(file);
    EXPECT_NE(::fcntl(file.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(FileTest, WriteAllAndReadSomeMoveEveryByte)
{
    const fs::path path = folder_ / "out.bin";
    const std::string content(100000, 'q');
    {
        unique_fd out = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
        ASSERT_TRUE(out);
        ASSERT_TRUE(write_all(out.get(), content.data(), content.size()));
    }
    unique_fd in = open_file(path, O_RDONLY);
    std::string read_back;
    char buffer[4096];
    std::ptrdiff_t count;
    while ((count = read_some(in.get(), buffer, sizeof buffer)) > 0) {
        read_back.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(read_back, content);
}

// The error a call throws as std::system_error, 0 when it throws nothing.
template <typename Call>
int system_error_of(Call&& call)
{
    try {
        call();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

TEST_F(FileTest, ReplacementTakesTheTargetsPlaceOnlyWhenCommitted)
{
    const fs::path target = write("look.cube", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    {
        file_replacement abandoned(target);
        abandoned.write("abandoned", 9);
    }
    EXPECT_EQ(test_support::read_text(target), "old");
    EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"look.cube"});

    file_replacement replacement(target);
    replacement.write("new ", 4);
    replacement.write("bytes", 5);
    const std::vector<std::uint8_t> written = replacement.read_back(9);
    EXPECT_EQ(std::string(written.begin(), written.end()), "new bytes");
    EXPECT_EQ(system_error_of([&] { replacement.read_back(8); }), EFBIG);
    EXPECT_EQ(test_support::read_text(target), "old");
    EXPECT_EQ(replacement.temporary_path().parent_path(), folder_);
    replacement.commit();
    EXPECT_EQ(test_support::read_text(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"look.cube"});

    // Through a symbolic link the file it names is replaced; the link stays.
    const fs::path link = folder_ / "link.cube";
    fs::create_symlink(target, link);
    file_replacement through_link(link);
    through_link.write("linked", 6);
    through_link.commit();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test_support::read_text(target), "linked");
}

// A suffix given ends the new file's name, for writers that choose the format by the name's
// extension; a target name near the system's limit (255 bytes) still leaves room for it.
TEST_F(FileTest, ReplacementNameEndsInTheSuffixGiven)
{
    for (const std::string& name : {std::string("frame.tif"), std::string(250, 'n') + ".tif"}) {
        const fs::path target = write(name, "old");
        file_replacement replacement(target, ".tif");
        const fs::path temporary = replacement.temporary_path();
        EXPECT_EQ(temporary.parent_path(), folder_);
        EXPECT_EQ(temporary.extension(), ".tif");
        EXPECT_EQ(temporary.filename().string().rfind("." + name.substr(0, 8), 0), 0u) << temporary;
        EXPECT_TRUE(fs::exists(temporary));
        replacement.write("new", 3);
        replacement.commit();
        EXPECT_EQ(test_support::read_text(target), "new");
        EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{name});
        fs::remove(target);
    }
}

TEST_F(FileTest, ReplacementRefusesFoldersAndDevices)
{
    for (const auto& [target, error] : std::vector<std::pair<fs::path, int>>{
             {folder_, EISDIR}, {"/", EISDIR}, {"/dev/null", EINVAL}, {folder_ / "new" / "", EISDIR}}) {
        try {
            file_replacement refused(target);
            ADD_FAILURE() << target << " was not refused";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), error) << target;
        }
    }
    EXPECT_TRUE(folder_entries(folder_).empty());
}

// Links on the way are followed to the name at the end of their chain, whether or not a file is
// there yet; a relative link is read from its own folder, ".." after a link to a folder from the
// folder reached; a loop is refused.
TEST_F(FileTest, LinksResolveToTheNameAtTheEndOfTheirChain)
{
    write("plain.cube", "p");
    fs::create_directories(folder_ / "links");
    fs::create_directories(folder_ / "files");
    fs::create_symlink("later.cube", folder_ / "dangling.cube");
    fs::create_symlink("hop.cube", folder_ / "chain.cube");
    fs::create_symlink(folder_ / "plain.cube", folder_ / "hop.cube");
    fs::create_symlink("../files/look.cube", folder_ / "links" / "elsewhere.cube");
    fs::create_symlink("loop-b", folder_ / "loop-a");
    fs::create_symlink("loop-a", folder_ / "loop-b");
    fs::create_symlink("self", folder_ / "self");
    fs::create_directories(folder_ / "files" / "deep");
    fs::create_directory_symlink("files/deep", folder_ / "to-deep");
    fs::create_directory_symlink("../to-deep/", folder_ / "links" / "to-deep");
    struct Case {
        const char* name;
        fs::path resolved;  // empty: refused with `error`
        int error;
    };
    for (const Case& c : std::vector<Case>{
             {"plain.cube", folder_ / "plain.cube", 0},
             {"missing.cube", folder_ / "missing.cube", 0},
             {"dangling.cube", folder_ / "later.cube", 0},
             {"chain.cube", folder_ / "plain.cube", 0},
             {"links/elsewhere.cube", folder_ / "files" / "look.cube", 0},
             {"to-deep/look.cube", folder_ / "files" / "deep" / "look.cube", 0},
             {"links/to-deep/../look.cube", folder_ / "files" / "look.cube", 0},
             {"links/./to-deep/missing/look.cube", folder_ / "files" / "deep" / "missing" / "look.cube", 0},
             {"links/to-deep/", {}, EISDIR},
             {"loop-a", {}, ELOOP},
             {"self", {}, ELOOP},
         }) {
        const fs::path name = folder_ / c.name;
        if (c.resolved.empty()) {
            if (c.error != EISDIR) {  // a folder's name resolves; it is no file to replace
                EXPECT_EQ(system_error_of([&] { resolve_links(name); }), c.error) << c.name;
            }
            EXPECT_EQ(system_error_of([&] { check_replaceable(name); }), c.error) << c.name;
        } else {
            EXPECT_EQ(resolve_links(name).lexically_normal(), c.resolved) << c.name;
            EXPECT_EQ(system_error_of([&] { check_replaceable(name); }), 0) << c.name;
        }
    }

    // The chain is bounded where the system bounds it: 40 links are followed, 41 are a loop.
    fs::path end = folder_ / "plain.cube";
    for (int links = 1; links <= 41; ++links) {
        const fs::path link = folder_ / ("long-" + std::to_string(links));
        fs::create_symlink(end, link);
        end = link;
        if (links < 40) continue;
        struct stat status {};
        const bool system_follows = ::stat(link.c_str(), &status) == 0;
        EXPECT_EQ(system_follows, links == 40);
        EXPECT_EQ(system_error_of([&] { resolve_links(link); }), system_follows ? 0 : ELOOP) << links;
    }
}

// A replacement through a link writes the file the link names, also one that does not exist yet
// and one a relative link in another folder names; the links stay links.
TEST_F(FileTest, ReplacementThroughALinkCreatesTheFileItNames)
{
    fs::create_directories(folder_ / "links");
    fs::create_directories(folder_ / "files");
    fs::create_symlink("later.cube", folder_ / "dangling.cube");
    fs::create_symlink("../files/look.cube", folder_ / "links" / "elsewhere.cube");
    for (const auto& [link, named] : std::vector<std::pair<fs::path, fs::path>>{
             {folder_ / "dangling.cube", folder_ / "later.cube"},
             {folder_ / "links" / "elsewhere.cube", folder_ / "files" / "look.cube"}}) {
        file_replacement replacement(link);
        replacement.write("new", 3);
        replacement.commit();
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(test_support::read_text(named), "new") << named;
    }
    EXPECT_EQ(folder_entries(folder_ / "files"), std::vector<std::string>{"look.cube"});
}

// The new file is its owner's alone (0600) while it is written and checked, whatever the umask,
// so no other user reads it or writes into it before it is whole; it takes its final mode only
// when committed: the old file's permission bits, never a set-user-ID, set-group-ID or sticky bit
// (those would give the exporter's ids to whoever runs it), and for a new file 0666 less the umask.
std::vector<mode_t> temporary_modes;  // seen by the observer, `made` then `whole` (0: no such file)

TEST_F(FileTest, ReplacementIsTheOwnersAloneUntilCommittedThenTakesItsFinalMode)
{
    struct Case {
        mode_t old_mode;  // 0: no file yet
        mode_t mask;
        mode_t new_mode;
    };
    observe_replacements([](replacement_stage, const fs::path& temporary) {
        struct stat status {};
        temporary_modes.push_back(::lstat(temporary.c_str(), &status) == 0 ? status.st_mode & 07777 : 0);
    });
    const mode_t kept_mask = ::umask(022);
    for (const Case& c : std::vector<Case>{{06755, 022, 0755},
                                           {02640, 022, 0640},
                                           {04700, 022, 0700},
                                           {01666, 022, 0666},
                                           {07777, 077, 0777},
                                           {0604, 022, 0604},
                                           {0, 022, 0644},
                                           {0, 002, 0664},
                                           {0, 077, 0600},
                                           {0, 0, 0666}}) {
        const fs::path target = folder_ / "look.cube";
        if (c.old_mode != 0) {
            write("look.cube", "old");
            ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
        }
        ::umask(c.mask);
        temporary_modes.clear();
        file_replacement replacement(target);
        replacement.write("new", 3);
        replacement.commit();
        ::umask(022);
        const std::string label =
            "old mode " + std::to_string(c.old_mode) + ", umask " + std::to_string(c.mask);
        EXPECT_EQ(temporary_modes, (std::vector<mode_t>{0600, 0600})) << label;
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.new_mode) << label;
        EXPECT_EQ(test_support::read_text(target), "new");
        fs::remove(target);
    }
    ::umask(kept_mask);
    observe_replacements(nullptr);
}

TEST_F(FileTest, FolderMovedDuringTheWriteKeepsNothingOfTheReplacement)
{
    enum class at_path { nothing, new_folder, link };
    for (const bool commit : {true, false}) {
        for (const at_path put : {at_path::nothing, at_path::new_folder, at_path::link}) {
            const test_support::temp_folder temp{"brellix-moved"};
            const fs::path looks = temp.path() / "looks";
            const fs::path moved = temp.path() / "moved";
            const fs::path elsewhere = temp.path() / "elsewhere";
            fs::create_directory(looks);
            fs::create_directory(elsewhere);
            test_support::write_text(looks / "look.cube", "old");
            int error = 0;
            {
                file_replacement replacement(looks / "look.cube");
                replacement.write("new", 3);
                fs::rename(looks, moved);
                if (put == at_path::new_folder) fs::create_directory(looks);
                if (put == at_path::link) fs::create_directory_symlink(elsewhere, looks);
                replacement.write("more", 4);
                if (commit) error = system_error_of([&] { replacement.commit(); });
            }
            const std::string label = (commit ? "committed" : "abandoned") +
                                      std::string(put == at_path::new_folder ? ", new folder at the path"
                                                  : put == at_path::link     ? ", link at the path"
                                                                             : "");
            EXPECT_EQ(error, commit ? ENOENT : 0) << label;
            EXPECT_EQ(folder_entries(moved), std::vector<std::string>{"look.cube"}) << label;
            EXPECT_EQ(test_support::read_text(moved / "look.cube"), "old") << label;
            EXPECT_TRUE(folder_entries(elsewhere).empty()) << label;
            if (put == at_path::new_folder) {
                EXPECT_TRUE(folder_entries(looks).empty()) << label;
            }
        }
    }
}

// Links in a shared folder (sticky, writable by every user) that its checks follow (`followed`) or
// refuse, planted as root with the owners the system's protection of such links looks at: the
// follower (`exporter`), the folder's owner and a stranger. Each link names a file not made yet,
// or a folder of the exporter's alone ("private"), on the way to a file not made yet there.
struct planted_link {
    fs::path link;
    fs::path end;      // where the chain ends when it is followed
    fs::path refused;  // the link refused, empty when the chain is followed
};

constexpr uid_t folder_owner = 4242;
constexpr uid_t stranger = 4343;

std::vector<planted_link> plant_links(const fs::path& planted_in, uid_t exporter)
{
    struct Folder {
        const char* name;
        mode_t mode;
    };
    fs::create_directories(planted_in);
    const fs::path root = fs::canonical(planted_in);
    const fs::path private_folder = root / "private";
    fs::create_directory(private_folder);
    EXPECT_EQ(::chown(private_folder.c_str(), exporter, exporter), 0);
    EXPECT_EQ(::chmod(private_folder.c_str(), 0700), 0);
    std::vector<planted_link> cases;
    const auto plant = [&](const fs::path& link, const fs::path& text, uid_t owner) {
        fs::create_symlink(text, link);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
    };
    for (const Folder& folder : {Folder{"shared", 01777}, Folder{"open", 0777}, Folder{"sticky", 01775}}) {
        const fs::path path = root / folder.name;
        fs::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), folder_owner, folder_owner), 0);
        EXPECT_EQ(::chmod(path.c_str(), folder.mode), 0);
        for (const auto& [owner_name, owner] : std::vector<std::pair<std::string, uid_t>>{
                 {"exporter", exporter}, {"folder-owner", folder_owner}, {"stranger", stranger}}) {
            const bool refused = folder.mode == 01777 && owner == stranger;
            const fs::path link = path / (owner_name + ".cube");
            plant(link, "made-later-" + owner_name + ".cube", owner);
            cases.push_back(
                {link, path / ("made-later-" + owner_name + ".cube"), refused ? link : fs::path()});
            // A link to a folder, in the middle of the path.
            const fs::path folder_link = path / (owner_name + "-luts");
            plant(folder_link, private_folder, owner);
            cases.push_back(
                {folder_link / "new.cube", private_folder / "new.cube", refused ? folder_link : fs::path()});
        }
    }
    // Every step of a chain: a link of the exporter's own in a private folder, then a stranger's
    // link in the shared folder; and the chain through the exporter's link there. The stranger's
    // link may also be a folder on the way the first link's text names, or a folder the chain
    // passes through on the way to the last name.
    const fs::path shared = root / "shared";
    plant(root / "to-planted.cube", shared / "stranger.cube", exporter);
    cases.push_back({root / "to-planted.cube", {}, shared / "stranger.cube"});
    plant(root / "to-own.cube", shared / "exporter.cube", exporter);
    cases.push_back({root / "to-own.cube", shared / "made-later-exporter.cube", {}});
    plant(root / "through-planted.cube", "shared/stranger-luts/new.cube", exporter);
    cases.push_back({root / "through-planted.cube", {}, shared / "stranger-luts"});
    plant(root / "to-planted-luts", "shared/stranger-luts", exporter);
    cases.push_back({root / "to-planted-luts" / "new.cube", {}, shared / "stranger-luts"});
    plant(root / "to-own-luts", "shared/./exporter-luts/", exporter);
    cases.push_back({root / "to-own-luts" / "new.cube", private_folder / "new.cube", {}});
    plant(private_folder / "back-through-planted", "../shared/stranger-luts", exporter);
    cases.push_back(
        {root / "to-own-luts" / "back-through-planted" / "new.cube", {}, shared / "stranger-luts"});
    return cases;
}

// Checks the planted links as the user this process runs as.
void check_planted_links(const std::vector<planted_link>& cases)
{
    for (const planted_link& c : cases) {
        if (c.refused.empty()) {
            EXPECT_EQ(resolve_links(c.link), c.end) << c.link;
            EXPECT_EQ(system_error_of([&] { check_replaceable(c.link); }), 0) << c.link;
            continue;
        }
        try {
            resolve_links(c.link);
            ADD_FAILURE() << c.link << " was followed";
        } catch (const link_not_followed& e) {
            EXPECT_EQ(e.code().value(), EACCES) << c.link;
            EXPECT_EQ(e.link(), c.refused) << c.link;
            EXPECT_EQ(failure_reason(e), "Permission denied (" + c.refused.string() +
                                             " is another user's link in a folder all users may "
                                             "write; it is not followed)");
        }
        EXPECT_EQ(system_error_of([&] { check_replaceable(c.link); }), EACCES) << c.link;
        EXPECT_EQ(system_error_of([&] { file_replacement refused(c.link); }), EACCES) << c.link;
    }
    // Nothing was made where a refused link points.
    const fs::path root = cases.front().link.parent_path().parent_path();
    for (const char* folder : {"shared", "open", "sticky"})
        for (const auto& entry : fs::directory_iterator(root / folder))
            EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
    EXPECT_EQ(folder_entries(root / "private"), std::vector<std::string>{"back-through-planted"});
}

// A link is followed only where the system would follow it with its protection of links in shared
// folders on, whatever the machine's setting: as root, and as an ordinary user, whose own links
// count then.
TEST_F(FileTest, LinksInSharedFoldersAreFollowedOnlyWhereTheSystemWould)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's links needs root";
    check_planted_links(plant_links(folder_ / "as-root", 0));

    const std::vector<planted_link> user_cases =
        plant_links(folder_ / "as-user", test_support::ordinary_user_id);
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            if (!test_support::become_ordinary_user(folder_))
                GTEST_SKIP() << "cannot switch to an ordinary user";
            check_planted_links(user_cases);
        },
        std::chrono::seconds(60));
    if (end.skipped()) GTEST_SKIP() << "no ordinary user to check with (see the child's output)";
    EXPECT_TRUE(end.passed()) << end.describe();
}

// The other creators: folders made with each missing folder on the way, also through a link of the
// user's own; log files made, appended to or emptied, never through a link at their name; renames
// that never replace a file; a private temporary folder (0700, whatever the umask) in TMPDIR.
TEST_F(FileTest, CreatorsMakeWhatIsMissingAndNeverFollowALinkAtTheName)
{
    const fs::path deep = folder_ / "a" / "b" / "c";
    for (int again = 0; again < 2; ++again) {
        const unique_fd made = make_folders(deep);
        struct stat opened {};
        struct stat named {};
        ASSERT_EQ(::fstat(made.get(), &opened), 0);
        ASSERT_EQ(::stat(deep.c_str(), &named), 0);
        EXPECT_EQ(opened.st_ino, named.st_ino);
    }
    fs::create_directory_symlink("a", folder_ / "to-a");
    make_folders(folder_ / "to-a" / "d" / ".." / "e");
    EXPECT_EQ(folder_entries(folder_ / "a"), (std::vector<std::string>{"b", "d", "e"}));

    const fs::path log = folder_ / "log.txt";
    const auto put = [](const unique_fd& file, const std::string& text) {
        ASSERT_TRUE(write_all(file.get(), text.data(), text.size()));
    };
    put(create_file(log, file_creation::new_only), "one ");
    EXPECT_EQ(system_error_of([&] { create_file(log, file_creation::new_only); }), EEXIST);
    put(create_file(log, file_creation::append), "two");
    EXPECT_EQ(test_support::read_text(log), "one two");
    put(create_file(log, file_creation::truncate), "three");
    EXPECT_EQ(test_support::read_text(log), "three");
    fs::create_symlink("log.txt", folder_ / "link.txt");
    for (const file_creation how :
         {file_creation::new_only, file_creation::append, file_creation::truncate}) {
        EXPECT_NE(system_error_of([&] { create_file(folder_ / "link.txt", how); }), 0);
        EXPECT_NE(system_error_of([&] { create_file(folder_ / "missing" / "log.txt", how); }), 0);
    }
    EXPECT_EQ(test_support::read_text(log), "three");

    write("other.txt", "other");
    EXPECT_EQ(system_error_of([&] { rename_without_replacing(folder_ / "other.txt", log); }), EEXIST);
    EXPECT_EQ(test_support::read_text(log), "three");
    rename_without_replacing(folder_ / "other.txt", folder_ / "a" / "moved.txt");
    EXPECT_EQ(test_support::read_text(folder_ / "a" / "moved.txt"), "other");

    const test_support::scoped_environment temporary("TMPDIR", (folder_ / "to-a").string());
    for (const mode_t mask : {mode_t{022}, mode_t{0777}}) {
        const mode_t kept = ::umask(mask);
        const fs::path made = make_private_temporary_folder("brellix-private-");
        ::umask(kept);
        EXPECT_EQ(made.parent_path(), folder_ / "a");
        EXPECT_EQ(made.filename().string().rfind("brellix-private-", 0), 0u) << made;
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
        EXPECT_EQ(status.st_uid, ::geteuid());
        fs::remove(made);
    }
}

// Each creator refuses another user's link in a shared folder, naming it, before anything is made
// where the link leads (a folder only root may enter).
TEST_F(FileTest, CreatorsRefuseAnotherUsersLinkInASharedFolder)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const fs::path root = fs::canonical(folder_);
    const test_support::shared_folder scene(root);
    const fs::path& own = scene.own();
    const fs::path planted = scene.plant("luts", own);
    write("log.txt", "log");
    const test_support::scoped_environment temporary("TMPDIR", planted.string());
    const std::vector<std::pair<std::string, std::function<void()>>> creators{
        {"make_folders",
         [&] {
             make_folders(planted / "tree" / "Sebrant");
         }},
        {"create_file",
         [&] {
             create_file(planted / "log.txt", file_creation::append);
         }},
        {"rename_without_replacing",
         [&] {
             rename_without_replacing(root / "log.txt", planted / "log.txt");
         }},
        {"file_replacement",
         [&] {
             file_replacement refused(planted / "look.cube");
         }},
        {"make_private_temporary_folder",
         [&] {
             make_private_temporary_folder("brellix-private-");
         }},
    };
    for (const auto& [name, create] : creators) {
        try {
            create();
            ADD_FAILURE() << name << " followed the link";
        } catch (const link_not_followed& e) {
            EXPECT_EQ(e.link(), planted) << name;
        }
    }
    EXPECT_TRUE(folder_entries(own).empty());
}

// A file its user may not write is refused, as writing it in place would be; a writable one in
// the same folder, or one reached through a link, passes. Checked as an ordinary user (root may
// write anything).
TEST_F(FileTest, ReadOnlyFileIsRefusedToAnOrdinaryUser)
{
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            if (!test_support::become_ordinary_user(folder_))
                GTEST_SKIP() << "cannot switch to an ordinary user";
            const fs::path read_only = write("protected.cube", "kept");
            const fs::path writable = write("open.cube", "free");
            ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
            fs::create_symlink("protected.cube", folder_ / "to-protected.cube");
            EXPECT_EQ(system_error_of([&] { check_replaceable(read_only); }), EACCES);
            EXPECT_EQ(system_error_of([&] { check_replaceable(folder_ / "to-protected.cube"); }), EACCES);
            EXPECT_EQ(system_error_of([&] { file_replacement refused(read_only); }), EACCES);
            EXPECT_EQ(system_error_of([&] { check_replaceable(writable); }), 0);
            EXPECT_EQ(test_support::read_text(read_only), "kept");
            EXPECT_EQ(folder_entries(folder_),
                      (std::vector<std::string>{"open.cube", "protected.cube", "to-protected.cube"}));
        },
        std::chrono::seconds(60));
    if (end.skipped()) GTEST_SKIP() << "no ordinary user to check with (see the child's output)";
    EXPECT_TRUE(end.passed()) << end.describe();
}

// A disk that fills up (here a file size limit): the write fails with the system's error, and the
// file the replacement was made for keeps its bytes.
TEST_F(FileTest, FailedReplacementLeavesTheTargetAlone)
{
    const fs::path target = write("look.cube", "old");
    int error = 0;
    try {
        const test_support::file_size_limit full_disk(1024);
        file_replacement replacement(target);
        const std::string bytes(4096, 'x');
        replacement.write(bytes.data(), bytes.size());
        replacement.commit();
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(test_support::read_text(target), "old");
    EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"look.cube"});
}

// What the creators refuse to write into, named and never waited on: a FIFO (with a reader or
// without), a socket, a device or a folder at a file's name, appended to, emptied or replaced (a new
// file fails with EEXIST at any name taken); anything but a folder on make_folders' way and as the
// temporary folder (TMPDIR) of a private one. Run in a child, so that a creator that waits fails
// the test instead of hanging it.
TEST_F(FileTest, CreatorsRefuseWhatIsNotARegularFileWithoutWaiting)
{
    const fs::path fifo = folder_ / "fifo.txt";
    const fs::path read_fifo = folder_ / "read-fifo.txt";
    const fs::path socket_name = folder_ / "socket.txt";
    test_support::make_fifo(fifo);
    test_support::make_fifo(read_fifo);
    const unique_fd reader = open_file(read_fifo, O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(reader);
    test_support::make_socket(socket_name);
    fs::create_directory(folder_ / "folder.txt");
    const fs::path regular = write("file.txt", "");

    const struct {
        fs::path name;
        int error;
        std::string found;
    } cases[] = {
        {fifo, EINVAL, "a FIFO"},
        {read_fifo, EINVAL, "a FIFO"},
        {socket_name, EINVAL, "a socket"},
        {folder_ / "folder.txt", EISDIR, "a folder"},
        {"/dev/null", EINVAL, "a character device"},
    };
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            for (const auto& c : cases) {
                for (const file_creation how : {file_creation::append, file_creation::truncate}) {
                    SCOPED_TRACE(c.name.string() + (how == file_creation::append ? " appended" : " emptied"));
                    try {
                        create_file(c.name, how);
                        ADD_FAILURE() << "opened";
                    } catch (const not_made_here& e) {
                        EXPECT_EQ(e.code().value(), c.error);
                        EXPECT_EQ(e.name(), c.name);
                        EXPECT_EQ(failure_reason(e), std::generic_category().message(c.error) + " (" +
                                                         c.name.string() + " is " + c.found +
                                                         "; it is not opened)");
                    }
                }
                expect_not_made_here([&] { file_replacement replaced(c.name); }, c.error, c.name, c.found);
                try {
                    make_folders(c.name / "inner");
                    if (c.error != EISDIR) ADD_FAILURE() << "made a folder in " << c.name;
                } catch (const not_made_here& e) {
                    EXPECT_NE(c.error, EISDIR);
                    EXPECT_EQ(e.code().value(), ENOTDIR);
                    EXPECT_EQ(e.name(), c.name);
                    EXPECT_EQ(e.found(), c.found);
                }
            }
            // The temporary folder a private one is made in, at each name but a folder's.
            std::vector<std::pair<fs::path, std::string>> temporary_folders{{regular, "a regular file"}};
            for (const auto& c : cases)
                if (c.error != EISDIR) temporary_folders.emplace_back(c.name, c.found);
            for (const auto& [name, found] : temporary_folders) {
                SCOPED_TRACE("TMPDIR=" + name.string());
                const test_support::scoped_environment temporary("TMPDIR", name.string());
                expect_not_made_here([] { make_private_temporary_folder("brellix-codec-"); }, ENOTDIR, name, found);
            }
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// The FIFO put at create_file's name between its look and its open, and the reader that lets the
// open go through without waiting (kept open until the test ends).
unique_fd swapped_fifo_reader;

void put_fifo_at_the_name(const fs::path& name)
{
    fs::remove(name);
    if (::mkfifo(name.c_str(), 0600) == 0) swapped_fifo_reader = open_file(name, O_RDONLY | O_NONBLOCK);
}

// A FIFO put at the name after create_file looked (the name missing, or a file there then) with a
// reader waiting, which its open does not refuse: the look at what was opened refuses it, naming
// it. Run in a child, so that a creator that waits fails the test instead of hanging it.
TEST_F(FileTest, CreateFileRefusesAFifoPutThereBetweenItsLookAndItsOpen)
{
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            for (const bool file_before : {false, true}) {
                for (const file_creation how : {file_creation::append, file_creation::truncate}) {
                    const fs::path name = folder_ / "log.txt";
                    SCOPED_TRACE(std::string(file_before ? "a file" : "nothing") + " there before, " +
                                 (how == file_creation::append ? "appended" : "emptied"));
                    fs::remove(name);
                    if (file_before) write("log.txt", "older");
                    observe_file_creations(put_fifo_at_the_name);
                    expect_not_made_here([&] { create_file(name, how); }, EINVAL, name, "a FIFO");
                    observe_file_creations(nullptr);
                    EXPECT_TRUE(swapped_fifo_reader) << "the FIFO was not put there";
                    swapped_fifo_reader.reset();
                }
            }
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// A process started with its standard descriptors closed: no descriptor the platform opens takes
// one of their places, so nothing written to standard output or error lands in a file it opened.
TEST_F(FileTest, OpenedDescriptorsNeverTakeTheStandardOnes)
{
    const fs::path name = write("f.txt", "");
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            const int saved_output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
            const int saved_error = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) ::close(fd);
            const unique_fd read = open_file(name, O_RDONLY);
            const unique_fd log = create_file(folder_ / "log.txt", file_creation::append);
            const int read_fd = read.get();
            const int log_fd = log.get();
            ::dup2(saved_output, STDOUT_FILENO);
            ::dup2(saved_error, STDERR_FILENO);
            EXPECT_GT(read_fd, STDERR_FILENO);
            EXPECT_GT(log_fd, STDERR_FILENO);
            EXPECT_NE(::fcntl(log_fd, F_GETFD) & FD_CLOEXEC, 0);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// The link a step of make_folders' walk meets put there since it resolved the name.
fs::path walk_swapped;   // the folder the link takes the place of
fs::path walk_leads_to;  // where the link leads

void put_link_on_the_way(const fs::path& next)
{
    if (next != walk_swapped) return;
    fs::rename(walk_swapped, walk_swapped.string() + "-moved");
    fs::create_directory_symlink(walk_leads_to, walk_swapped);
}

// A folder on the way swapped for a link between the walk's steps (after the name was resolved,
// before that folder is opened) is refused, naming it, and nothing is made where the link leads:
// each step is opened without following a link. The same walk finds create_file's folder.
TEST_F(FileTest, FolderWalkRefusesALinkPutOnItsWayMeanwhile)
{
    walk_leads_to = folder_ / "elsewhere";
    walk_swapped = folder_ / "tree" / "held";
    fs::create_directory(walk_leads_to);
    const std::vector<std::pair<std::string, std::function<void()>>> creators{
        {"make_folders",
         [] {
             make_folders(walk_swapped / "made" / "deeper");
         }},
        {"create_file",
         [] {
             create_file(walk_swapped / "log.txt", file_creation::append);
         }},
    };
    for (const auto& [name, create] : creators) {
        SCOPED_TRACE(name);
        fs::remove_all(folder_ / "tree");
        fs::create_directories(walk_swapped);
        observe_folder_steps(put_link_on_the_way);
        expect_not_made_here(create, ENOTDIR, walk_swapped, "a symbolic link");
        observe_folder_steps(nullptr);
        EXPECT_TRUE(fs::is_symlink(walk_swapped));
        EXPECT_TRUE(folder_entries(walk_leads_to).empty());
    }
}

// A private temporary folder leaves nothing behind when the program ends normally, whatever is in
// it then (files, a folder, links, which are removed and never followed); removed before, it is
// gone at once. What its links lead to stays.
TEST_F(FileTest, PrivateTemporaryFolderIsRemovedWithAllInItAtExit)
{
    const fs::path temporary = folder_ / "tmp";
    fs::create_directory(temporary);
    const fs::path kept = write("kept.txt", "kept");
    fs::create_directory(folder_ / "kept-folder");
    write("kept-folder/inside.txt", "inside");
    const test_support::scoped_environment tmpdir("TMPDIR", temporary.string());
    const auto fill = [&](const fs::path& made) {
        test_support::write_text(made / "partial.exr", "part of an image");
        fs::create_directories(made / "inner" / "deeper");
        test_support::write_text(made / "inner" / "deeper" / "left.bin", "left");
        fs::create_symlink(kept, made / "to-file");
        fs::create_directory_symlink(folder_ / "kept-folder", made / "inner" / "to-folder");
    };

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int made = 0; made < 2; ++made) fill(make_private_temporary_folder("brellix-private-"));
        std::exit(0);  // a normal end: the exit handlers run
    }
    const test_support::child_end end = test_support::wait_for_child(child, std::chrono::seconds(20));
    EXPECT_TRUE(end.passed()) << end.describe();
    EXPECT_TRUE(folder_entries(temporary).empty());

    const fs::path made = make_private_temporary_folder("brellix-private-");
    fill(made);
    remove_private_temporary_folder(made);
    EXPECT_TRUE(folder_entries(temporary).empty());
    remove_private_temporary_folder(made);  // gone already
    EXPECT_EQ(test_support::read_text(kept), "kept");
    EXPECT_EQ(folder_entries(folder_ / "kept-folder"), std::vector<std::string>{"inside.txt"});
}

// A program takes the interrupting signals but for one it was started with ignored (nohup), which
// stays ignored; SIGPIPE and SIGXFSZ it ignores whatever it was started with. All of them are
// blocked in its threads.
TEST_F(FileTest, ProgramSignalsKeepWhatTheCallerIgnored)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto disposition = [](int signal_number) {
            struct sigaction now {};
            ::sigaction(signal_number, nullptr, &now);
            return now.sa_handler;
        };
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
            ::signal(signal_number, SIG_DFL);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGQUIT, SIG_IGN);
        take_program_signals();
        bool kept = disposition(SIGHUP) == SIG_IGN && disposition(SIGQUIT) == SIG_IGN;
        for (const int signal_number : {SIGINT, SIGTERM}) {
            const auto handler = disposition(signal_number);
            kept = kept && handler != SIG_IGN && handler != SIG_DFL;
        }
        kept = kept && disposition(SIGPIPE) == SIG_IGN && disposition(SIGXFSZ) == SIG_IGN;
        // Every one of them blocked as well, so that no handler a library installs runs for it.
        sigset_t blocked;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
            kept = kept && ::sigismember(&blocked, signal_number) == 1;
        ::_exit(kept ? 0 : 1);
    }
    const test_support::child_end end = test_support::wait_for_child(child, std::chrono::seconds(20));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// Forks a program of four threads replacing files in `outputs` without pause (half of them
// committed, half removed as their replacement is destroyed), its signals taken; its main thread is
// one of the four. With `threads_take_signals`, its threads hold the interrupting signals
// unblocked, as a library may leave its own, so that handlers on them end it rather than its signal
// thread; two more threads, named "waiting-1" and "waiting-2", then only wait, as a library's
// threads that make no file.
pid_t start_replacing_program(const fs::path& outputs, bool threads_take_signals = false)
{
    // The child tells once it has taken its signals: one sent before would find what this process
    // was started with (ignored, in a background job).
    int taken[2];
    if (::pipe2(taken, O_CLOEXEC) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(taken[1]);
        char told;
        while (child > 0 && ::read(taken[0], &told, 1) < 0 && errno == EINTR) continue;
        ::close(taken[0]);
        return child;
    }
    ::close(taken[0]);
    const rlimit no_core{0, 0};  // SIGQUIT's default action dumps core where the limit allows one
    ::setrlimit(RLIMIT_CORE, &no_core);
    // As a shell starts a program, whatever this process was started with: a background job has
    // SIGINT and SIGQUIT ignored, nohup SIGHUP, and the program would keep them so.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal_number, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    take_program_signals();
    if (::write(taken[1], "t", 1) != 1) ::_exit(97);
    ::close(taken[1]);
    const auto take_signals_here = [threads_take_signals] {
        if (!threads_take_signals) return;
        sigset_t interrupting;
        ::sigemptyset(&interrupting);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::sigaddset(&interrupting, signal_number);
        ::pthread_sigmask(SIG_UNBLOCK, &interrupting, nullptr);
    };
    const auto replace_files = [&](int thread) {
        take_signals_here();
        const std::string bytes(4096, 'x');
        for (int n = 0;; ++n) {
            file_replacement file(outputs / ("out-" + std::to_string(thread) + "-" + std::to_string(n % 8)));
            file.write(bytes.data(), bytes.size());
            if (n % 2 == 0) file.commit();  // else removed as the replacement is destroyed
        }
    };
    if (threads_take_signals) {
        for (const char* name : {"waiting-1", "waiting-2"}) {
            std::thread([&take_signals_here, name] {
                ::pthread_setname_np(::pthread_self(), name);
                take_signals_here();
                for (;;) ::pause();
            }).detach();
        }
    }
    for (int thread = 1; thread < 4; ++thread) std::thread(replace_files, thread).detach();
    replace_files(0);
    ::_exit(0);
}

// Fails the test for each partial file left in `outputs`.
void expect_no_partial_file(const fs::path& outputs, const std::string& what)
{
    for (const std::string& name : folder_entries(outputs))
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name << " left by " << what;
}

// An interruption leaves no partial file of any thread, whatever each was doing when it came: about
// to make its file, making it, writing it or renaming it. A program of four threads replacing files
// without pause is interrupted at a random moment, again and again; every signal that interrupts a
// program is taken alike.
TEST_F(FileTest, AnInterruptionLeavesNoPartialFileOfAnyThread)
{
    std::srand(20261215);
    const int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int run = 0; run < 100; ++run) {
        const int signal_number = interruptions[run % 4];
        const fs::path outputs = folder_ / ("run-" + std::to_string(run));
        fs::create_directory(outputs);
        const pid_t child = start_replacing_program(outputs);
        ASSERT_GE(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + std::rand() % 8000));
        ::kill(child, signal_number);
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::seconds(20));
        EXPECT_EQ(end.signal, signal_number) << end.describe();
        expect_no_partial_file(outputs, "run " + std::to_string(run));
    }
}

// The first interrupting signal owns the ending: signals that follow it 0 to 5 ms later (the same
// kind, as an impatient second ^C or `timeout` sending to its child and then to the group, or
// another kind) change nothing: nothing is left and the program ends by the first (by one of them
// where they came together, before it took any). Whether its signal thread takes them or handlers
// on the threads that hold them unblocked.
TEST_F(FileTest, TheFirstOfSeveralInterruptionsOwnsTheEnding)
{
    const std::vector<std::vector<int>> bursts = {
        {SIGINT, SIGINT},          {SIGHUP, SIGHUP},          {SIGINT, SIGTERM},
        {SIGTERM, SIGINT, SIGHUP}, {SIGQUIT, SIGQUIT, SIGINT}, {SIGINT, SIGINT, SIGINT},
    };
    std::srand(20261216);
    for (const bool threads_take_signals : {false, true}) {
        for (int run = 0; run < 60; ++run) {
            const std::vector<int>& burst = bursts[run % bursts.size()];
            const std::string what = std::string(threads_take_signals ? "handlers, " : "signal thread, ") +
                                     "run " + std::to_string(run);
            const fs::path outputs = folder_ / ("burst-" + std::to_string(threads_take_signals) + "-" +
                                                std::to_string(run));
            fs::create_directory(outputs);
            const pid_t child = start_replacing_program(outputs, threads_take_signals);
            ASSERT_GE(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + std::rand() % 8000));
            const bool first_came_first = test_support::send_signals(child, burst);
            const test_support::child_end end = test_support::wait_for_child(child, std::chrono::seconds(20));
            if (first_came_first)
                EXPECT_EQ(end.signal, burst.front()) << what << ": " << end.describe();
            else
                EXPECT_NE(std::find(burst.begin(), burst.end(), end.signal), burst.end()) << what << ": " << end.describe();
            expect_no_partial_file(outputs, what);
        }
    }
}

// The thread of `process` named `name`, or 0 while none is.
pid_t thread_named(pid_t process, const std::string& name)
{
    const fs::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const std::string& thread : folder_entries(tasks))
        if (test_support::read_text(tasks / thread / "comm") == name + "\n") return std::stoi(thread);
    return 0;
}

// Whether `signal_number` is in the set `label` ("SigPnd:", "SigBlk:") of `thread` of `process`;
// nothing once the thread is gone.
std::optional<bool> thread_signal_set_has(pid_t process, pid_t thread, const std::string& label,
                                          int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(label, 0) == 0)
            return (std::stoull(line.substr(label.size()), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    return std::nullopt;
}

// Stops the main thread of `process` (a program of start_replacing_program, a child of this
// process) inside the making of a replacement's new file, by tracing it to the entry of its openat
// that creates the file: the file is entered among those in progress, not made yet, and an
// interruption's ending waits for it as long as the thread is held. False when it could not be.
bool hold_inside_file_making(pid_t process)
{
    if (::ptrace(PTRACE_SEIZE, process, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
        ::ptrace(PTRACE_INTERRUPT, process, nullptr, nullptr) != 0)
        return false;
    int status = 0;
    int pass_on = 0;  // a signal the thread stopped for, given back to it
    for (;;) {
        if (::waitpid(process, &status, __WALL) != process || !WIFSTOPPED(status)) return false;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, process, sizeof call, &call) <= 0) return false;
            constexpr std::uint64_t exclusive = O_CREAT | O_EXCL;
            if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_openat &&
                (call.entry.args[2] & exclusive) == exclusive)
                return true;
            pass_on = 0;
        } else {
            pass_on = status >> 16 == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(status);
        }
        if (::ptrace(PTRACE_SYSCALL, process, nullptr, pass_on) != 0) return false;
    }
}

// A second interrupting signal that comes while the first one's ending still runs, waiting for a
// file being made, changes nothing: the program is not ended before that file is made and removed,
// and then ends by the first. On handlers (the first one's handler on one thread, the second
// delivered to another that holds it unblocked: the same kind, or another) and on the signal
// thread (the second then waits, every thread holding it blocked). Its ending is held by a thread
// stopped inside the making of a file, so that the second comes within it in every run.
TEST_F(FileTest, ASignalDuringTheFirstOnesEndingChangesNothing)
{
    struct held_ending {
        const char* what;
        bool handlers;
        std::vector<int> signals;
    };
    const held_ending cases[] = {
        {"a second SIGINT, on handlers", true, {SIGINT, SIGINT}},
        {"a second SIGQUIT, on handlers", true, {SIGQUIT, SIGQUIT}},
        {"SIGHUP after SIGTERM, on handlers", true, {SIGTERM, SIGHUP}},
        {"a second SIGINT, on the signal thread", false, {SIGINT, SIGINT}},
        {"SIGHUP after SIGTERM, on the signal thread", false, {SIGTERM, SIGHUP}},
    };
    int run = 0;
    for (const held_ending& held : cases) {
        SCOPED_TRACE(held.what);
        const fs::path outputs = folder_ / ("held-" + std::to_string(run++));
        fs::create_directory(outputs);
        const pid_t child = start_replacing_program(outputs, held.handlers);
        ASSERT_GE(child, 0);
        if (!hold_inside_file_making(child)) {
            ::kill(child, SIGKILL);
            test_support::wait_for_child(child, std::chrono::seconds(20));
            FAIL() << "the program's main thread could not be held inside the making of a file";
        }
        bool ended_early = false;
        for (std::size_t i = 0; i < held.signals.size() && !ended_early; ++i) {
            const int signal_number = held.signals[i];
            if (!held.handlers) {
                // The signal thread takes the first; the others wait, blocked in every thread.
                ::kill(child, signal_number);
                while (i == 0 && test_support::signal_waits(child, signal_number) &&
                       !test_support::has_ended(child))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ended_early = test_support::has_ended(child);
                continue;
            }
            // Each to a thread of its own, then seen in that thread's handler (its mask holding it).
            const std::string name = "waiting-" + std::to_string(i + 1);
            pid_t thread = 0;
            while ((thread = thread_named(child, name)) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(::syscall(SYS_tgkill, child, thread, signal_number), 0);
            for (;;) {
                const std::optional<bool> pending =
                    thread_signal_set_has(child, thread, "SigPnd:", signal_number);
                const std::optional<bool> blocked =
                    thread_signal_set_has(child, thread, "SigBlk:", signal_number);
                if (!pending || !blocked || test_support::has_ended(child)) {
                    ended_early = true;
                    break;
                }
                if (!*pending && *blocked) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_FALSE(ended_early)
            << "ended by a later signal while the first one's ending was still waiting for "
               "a file being made";
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::seconds(20));
        EXPECT_EQ(end.signal, held.signals.front()) << end.describe();
        expect_no_partial_file(outputs, held.what);
    }
}

}  // namespace
