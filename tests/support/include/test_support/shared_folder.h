#pragma once

// A folder every user may write, with the sticky bit (as /tmp), beside a folder only root may
// enter: the scene of the tests, run as root, in which another user plants a link in the shared
// folder that leads into root's own.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class shared_folder {
public:
    static constexpr uid_t owner = 4242;    // the shared folder's owner
    static constexpr uid_t planter = 4343;  // another user, who plants links there

    // Makes `root`/shared (mode 1777, the owner's) and `root`/own (mode 0700, root's).
    explicit shared_folder(const std::filesystem::path& root) : shared_(root / "shared"), own_(root / "own")
    {
        std::filesystem::create_directory(shared_);
        std::filesystem::create_directory(own_);
        check(::chown(shared_.c_str(), owner, owner));
        check(::chmod(shared_.c_str(), 01777));
        check(::chmod(own_.c_str(), 0700));
    }

    // A symbolic link `name` in the shared folder that reads `text`, of the user `link_owner`.
    std::filesystem::path plant(const std::string& name, const std::filesystem::path& text,
                                uid_t link_owner = planter) const
    {
        const std::filesystem::path link = shared_ / name;
        std::filesystem::create_symlink(text, link);
        check(::lchown(link.c_str(), link_owner, link_owner));
        return link;
    }

    const std::filesystem::path& path() const { return shared_; }
    // The folder only root may enter.
    const std::filesystem::path& own() const { return own_; }

private:
    static void check(int result)
    {
        if (result != 0) throw std::system_error(errno, std::generic_category(), "shared folder scene");
    }

    std::filesystem::path shared_;
    std::filesystem::path own_;
};

}  // namespace test_support
