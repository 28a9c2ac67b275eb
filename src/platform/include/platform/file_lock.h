#pragma once

// Exclusive advisory locks on open files.

namespace BrellixCore::platform {

// Takes an exclusive advisory lock (flock) on an open file or folder without waiting. False when
// another open description of the file, in this process or another, holds a lock on it. The lock
// lasts until the descriptor is closed, or the process ends. Throws std::system_error on any other
// failure.
bool try_lock_exclusive(int fd);

}  // namespace BrellixCore::platform
