#include <platform/file.h>
#include <platform/file_lock.h>

#include <gtest/gtest.h>
#include <test_support/failure_text.h>
#include <test_support/file_size_limit.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace BrellixCore::platform;
using test_support::failure_text;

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

// Everything in the test's folder, by name.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"look.cube"});

    file_replacement replacement(target);
    replacement.write("new ", 4);
    replacement.write("bytes", 5);
    EXPECT_EQ(test_support::read_text(target), "old");
    EXPECT_EQ(replacement.temporary_path().parent_path(), folder_);
    replacement.commit();
    EXPECT_EQ(test_support::read_text(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"look.cube"});

    // Through a symbolic link the file it names is replaced; the link stays.
    const fs::path link = folder_ / "link.cube";
    fs::create_symlink(target, link);
    file_replacement through_link(link);
    through_link.write("linked", 6);
    through_link.commit();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test_support::read_text(target), "linked");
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
    EXPECT_TRUE(entries(folder_).empty());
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
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"look.cube"});
}

}  // namespace
