// What every image decoder shares: the file's bytes, the frames in memory and the checks.

#include "image_decoding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ofxhost {

// size_ stays 0 when fstat fails or reports no bytes; every later read of one byte or more then
// fails.
FileBytes::FileBytes(int file_descriptor) : fd_(file_descriptor)
{
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && status.st_size > 0) size_ = static_cast<std::uint64_t>(status.st_size);
}

bool FileBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    // The check subtracts only after it knows offset is at most size_, so offset plus count cannot
    // overflow. With a size of 100, offset 96 and count 8, only 4 bytes remain, so the read fails.
    if (offset > size_ || size_ - offset < count) return false;
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
        // A read interrupted by a signal is retried at the same offset.
        if (got < 0 && errno == EINTR) continue;
        // A result of zero means the file ended before count bytes were read, for example because
        // it shrank after fstat; the read then fails and part of out may already be written.
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool MemoryBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
    // A zero count skips memcpy, so out may be null in that case.
    if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
    return true;
}

FrameStore& frames_in_memory()
{
    // Decoders allocate in this process: nothing to bound, nothing to copy.
    class InMemory final : public FrameStore {
    public:
        void declare(std::uint64_t, std::uint64_t) override {}
        cv::Mat frame(cv::Size size, int type) override { return cv::Mat::zeros(size, type); }
        // Returns the decoder's own Mat; copying a cv::Mat shares its pixel buffer, so no pixels
        // are copied.
        cv::Mat adopt(const cv::Mat& image) override { return image; }
    };
    // A single instance holds no state and is shared by every decode that uses the default store.
    static InMemory frames;
    return frames;
}

std::string printable_text(std::string_view message)
{
    std::string text;
    // The text is first cut to 200 characters and only then stripped, so the result may be shorter
    // than 200. Tabs, newlines and every byte outside ASCII's printable range are dropped.
    for (const char c : message.substr(0, 200))
        if (c >= ' ' && c <= '~') text += c;
    return text;
}

void check_image_size(long long width, long long height, const ReadLimits& limits)
{
    // Zero or negative sides are refused. With a max_side of 10 and a max_pixels of 50, an 8x8
    // image passes the side tests but fails at 64 pixels.
    if (width > 0 && height > 0 && width <= limits.max_side && height <= limits.max_side &&
        width * height <= limits.max_pixels)
        return;
    throw UnreadableImage("it is " + std::to_string(width) + "x" + std::to_string(height) +
                          ", beyond the host's limit of " + std::to_string(limits.max_side) +
                          " per side and " + std::to_string(limits.max_pixels) + " pixels");
}

}  // namespace ofxhost
