#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace test_support {

// For its scope, the process may write files only up to `bytes` (RLIMIT_FSIZE), as on a disk that
// fills up: a write past the limit fails with EFBIG instead of raising SIGXFSZ. Child processes
// started meanwhile inherit both.
class file_size_limit {
public:
    explicit file_size_limit(std::size_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) {
            ADD_FAILURE() << "cannot read the file size limit";
            return;
        }
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        if (!active_) ADD_FAILURE() << "cannot set the file size limit";
    }
    ~file_size_limit()
    {
        if (active_) ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

}  // namespace test_support
