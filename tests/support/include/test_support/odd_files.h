#pragma once

// Names that hold something other than a regular file or a folder, for the tests of what refuses
// them: a FIFO and a Unix socket.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <fcntl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_support {

// A FIFO at `name` (0600), with no process at either end.
inline void make_fifo(const std::filesystem::path& name)
{
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
}

// A Unix socket bound at `name`; its name stays once the socket is closed, with no process behind it.
// Bound through its folder's descriptor, so that a name longer than a socket address holds fits.
inline void make_socket(const std::filesystem::path& name)
{
    const int folder = ::open(name.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0) << name;
    const std::string through_folder =
        "/proc/self/fd/" + std::to_string(folder) + "/" + name.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool fits = through_folder.size() < sizeof address.sun_path;
    std::copy_n(through_folder.c_str(), fits ? through_folder.size() : 0, address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int bound =
        fits && socket >= 0 ? ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) : -1;
    if (socket >= 0) ::close(socket);
    ::close(folder);
    ASSERT_EQ(bound, 0) << name;
}

}  // namespace test_support
