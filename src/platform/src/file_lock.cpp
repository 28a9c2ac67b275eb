/*
 * Takes an exclusive flock on a descriptor without waiting, retrying after signal interruptions;
 * returns false when the lock is held elsewhere.
 */
#include <platform/file_lock.h>

#include <cerrno>
#include <system_error>

#include <sys/file.h>

namespace BrellixCore::platform {

bool try_lock_exclusive(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    // A busy lock is the only failure returned as false; every other error throws.
    if (errno == EWOULDBLOCK) {
        return false;
    }
    throw std::system_error(errno, std::generic_category(), "flock");
}

}  // namespace BrellixCore::platform
