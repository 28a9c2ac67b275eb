// Frames for tests of the decoders run in the test's own process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>

#include <opencv2/core/mat.hpp>

#include "image_decoding.h"

namespace test_support {

// Frames with no memory beside them: a frame's bytes lie flush against an inaccessible page after
// them (`flush_at_end`) or before them, with another such page on the other side, so that a
// decoder's write just outside the frame, by any code (the decoders' libraries are not built with
// the sanitizers), ends the process.
class GuardedFrames final : public ofxhost::FrameStore {
public:
    explicit GuardedFrames(bool flush_at_end) : flush_at_end_(flush_at_end) {}
    GuardedFrames(const GuardedFrames&) = delete;
    GuardedFrames& operator=(const GuardedFrames&) = delete;
    ~GuardedFrames() override
    {
        if (pages_ != MAP_FAILED) ::munmap(pages_, length_);
    }
    void declare(std::uint64_t, std::uint64_t) override {}
    cv::Mat frame(cv::Size size, int type) override
    {
        const std::size_t bytes = std::size_t(size.area()) * CV_ELEM_SIZE(type);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t inner = (bytes + page - 1) / page * page;
        length_ = inner + 2 * page;
        pages_ = ::mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages_ == MAP_FAILED ||
            ::mprotect(static_cast<char*>(pages_) + page, inner, PROT_READ | PROT_WRITE) != 0)
            throw std::runtime_error("no guarded frame");
        // Fresh anonymous pages are zeros, as a frame must be.
        return cv::Mat(size, type, static_cast<char*>(pages_) + page + (flush_at_end_ ? inner - bytes : 0));
    }
    cv::Mat adopt(const cv::Mat& image) override { return image; }

private:
    bool flush_at_end_;
    void* pages_ = MAP_FAILED;
    std::size_t length_ = 0;
};

}  // namespace test_support
