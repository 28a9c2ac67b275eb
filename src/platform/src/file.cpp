#include <platform/file.h>

#include <platform/error_text.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BrellixCore::platform {

void unique_fd::reset(int fd) noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);  // Linux releases the descriptor even when close reports an error.
    }
    fd_ = fd;
}

unique_fd open_file(const std::filesystem::path& path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return unique_fd(fd);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path, std::size_t max_size)
{
    const auto failure_text = [&](int error_number) {
        return path.string() + ": " + error_text(error_number);
    };

    // Non-blocking, so that opening a FIFO or a device cannot hang; only regular files are read.
    unique_fd file = open_file(path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        throw std::invalid_argument(failure_text(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw std::invalid_argument(failure_text(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::invalid_argument(failure_text(S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > max_size) {
        throw std::runtime_error(failure_text(EFBIG));
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::ptrdiff_t count = read_some(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            throw std::runtime_error(failure_text(errno));
        }
        if (count == 0) {  // The file shrank while it was read.
            throw std::runtime_error(failure_text(EIO));
        }
        filled += static_cast<std::size_t>(count);
    }
    return bytes;
}

}  // namespace BrellixCore::platform
