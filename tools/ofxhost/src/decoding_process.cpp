// The decoding process: decode_image run in a process of its own whose memory and CPU time the
// kernel bounds while it decodes, so that no file, whatever it makes a decoder do, costs more than
// its header declares plus fixed margins. The process writes the frame into a memory file shared
// with the reader and reports through a pipe; the reader maps the frame as the image's pixels.
//
// The process is a fork of the reader where the reader runs one thread (fast: it shares what the
// reader has loaded), else the program brellix-image-decoder started afresh (its path built in):
// a fork of a process with other threads inherits the locks they hold (the allocator's, a
// library's) and could wait on them for good; starting the program costs some 80 ms.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <vector>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include <platform/file.h>
#include <platform/process.h>

#include "image_reader.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRELLIX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRELLIX_SANITIZED_HEAP 1
#endif
#endif
#ifdef BRELLIX_SANITIZED_HEAP
// The sanitizer runtimes' allocator interface (GCC ships no header of it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace ofxhost {

namespace {

namespace platform = BrellixCore::platform;

// What the child reports, in records of one write each (a pipe passes them whole).
struct Report {
    enum Kind : int { declared, decoded, refused, out_of_memory } kind = refused;
    // declared: the bounds set; decoded: the frame.
    std::uint64_t memory_bytes = 0;
    long cpu_seconds = 0;
    int rows = 0, cols = 0, type = 0;
    std::size_t step = 0;
    char why[400] = {};  // refused: the reason
};

void send(int pipe, const Report& report)
{
    const char* bytes = reinterpret_cast<const char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        const ssize_t written = ::write(pipe, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the parent is gone
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

void send_refusal(int pipe, Report::Kind kind, const std::string& why)
{
    Report report;
    report.kind = kind;
    std::snprintf(report.why, sizeof report.why, "%s", why.c_str());
    send(pipe, report);
}

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

// ---- the child's side ----

int report_pipe = -1;  // the child's end, for the handlers below
bool memory_refused = false;

// C++ allocations past the address-space limit: noted, so that whatever a library makes of the
// std::bad_alloc that follows, the refusal names the memory bound.
void note_memory_refused()
{
    memory_refused = true;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

#ifdef BRELLIX_SANITIZED_HEAP
// Sanitizers reserve terabytes of address space, so there the bound is the sanitizer's own count
// of the heap in use, checked at every allocation.
std::uint64_t heap_limit = UINT64_MAX;

void check_heap(const volatile void*, std::size_t)
{
    if (__sanitizer_get_current_allocated_bytes() <= heap_limit) return;
    send_refusal(report_pipe, Report::out_of_memory, "");
    ::_exit(0);
}

void free_unchecked(const volatile void*) {}  // the runtimes take a pair of hooks or none
#endif

// The first number in /proc/self/FILE after `label` (0 where /proc does not tell).
unsigned long long proc_number(const char* file, std::string_view label)
{
    std::FILE* stream = std::fopen(("/proc/self/" + std::string(file)).c_str(), "r");
    if (stream == nullptr) return 0;
    char line[256];
    unsigned long long number = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        const std::string_view text(line);
        if (text.substr(0, label.size()) != label) continue;
        const std::size_t digits = text.find_first_of("0123456789", label.size());
        if (digits != std::string_view::npos)
            std::from_chars(text.data() + digits, text.data() + text.size(), number);
        break;
    }
    std::fclose(stream);
    return number;
}

// True when this process runs one thread (false where /proc does not tell).
bool alone_in_process()
{
    return proc_number("status", "Threads:") == 1;
}

// The memory this process maps now (its address space: statm's first field, in pages), or 0
// where /proc is missing.
std::uint64_t mapped_bytes()
{
    return proc_number("statm", "") * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

// Sanitizers slow a decode down several times over.
#ifdef BRELLIX_SANITIZED_HEAP
constexpr double cpu_scale = 4;
#else
constexpr double cpu_scale = 1;
#endif

// The child's frames: one memory file shared with the parent, mapped once the header is read; its
// memory and CPU bounds set from what the decode declares.
class SharedFrames final : public FrameStore {
public:
    SharedFrames(int memory_file, const ReadLimits& limits) : memory_file_(memory_file), limits_(limits)
    {
        base_bytes_ = mapped_bytes();
        bound(0, 0);
    }

    void declare(std::uint64_t bytes, std::uint64_t pixels) override
    {
        bound(bytes, pixels);
        Report report;
        report.kind = Report::declared;
        report.memory_bytes = memory_bytes_;
        report.cpu_seconds = cpu_seconds_;
        send(report_pipe, report);
    }

    // A frame asked for again (a decoder gave another type than its header told) replaces the
    // first, emptied first so that it reads as zeros.
    cv::Mat frame(cv::Size size, int type) override
    {
        const std::size_t step = static_cast<std::size_t>(size.width) * CV_ELEM_SIZE(type);
        const std::size_t bytes = step * static_cast<std::size_t>(size.height);
        if (frame_.data != nullptr) {
            ::munmap(frame_.data, frame_.step[0] * static_cast<std::size_t>(frame_.rows));
            frame_ = cv::Mat();
        }
        if (bytes == 0 || ::ftruncate(memory_file_, 0) != 0 ||
            ::ftruncate(memory_file_, static_cast<off_t>(bytes)) != 0)
            throw UnreadableImage("its frame could not be set aside");
        void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory_file_, 0);
        if (pixels == MAP_FAILED) {
            if (errno == ENOMEM) memory_refused = true;
            throw UnreadableImage("its frame could not be set aside");
        }
        frame_ = cv::Mat(size, type, pixels, step);  // zero: a new memory file reads as zeros
        return frame_;
    }

    cv::Mat adopt(const cv::Mat& image) override
    {
        cv::Mat shared = frame(image.size(), image.type());
        image.copyTo(shared);
        return shared;
    }

    cv::MatAllocator* allocator() override { return &allocator_; }

    // The frame the decode gave, in the memory file.
    bool holds(const cv::Mat& image) const { return frame_.data != nullptr && image.data == frame_.data; }

private:
    void bound(std::uint64_t declared_bytes, std::uint64_t pixels)
    {
        memory_bytes_ = limits_.decode_memory_margin + declared_bytes;
        cpu_seconds_ = static_cast<long>(
            std::ceil(cpu_scale * (limits_.decode_cpu_seconds + limits_.decode_cpu_seconds_per_megapixel *
                                                                    static_cast<double>(pixels) / 1e6)));
#ifdef BRELLIX_SANITIZED_HEAP
        heap_limit = __sanitizer_get_current_allocated_bytes() + memory_bytes_;
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks(check_heap, free_unchecked) != 0;
        (void)hooked;
#else
        if (base_bytes_ != 0) set_limit(RLIMIT_AS, base_bytes_ + memory_bytes_, RLIM_INFINITY);
#endif
        // SIGXCPU at the soft limit, SIGKILL a second later; no core file of either.
        set_limit(RLIMIT_CPU, static_cast<rlim_t>(cpu_seconds_), static_cast<rlim_t>(cpu_seconds_ + 1));
    }

    // Gives OpenCV's decoders a frame for the image they make (its pixels stay the frame's).
    class FrameAllocator final : public cv::MatAllocator {
    public:
        explicit FrameAllocator(SharedFrames& frames) : frames_(frames) {}
        cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                               cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
        {
            if (data != nullptr || dims != 2)
                return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
            const cv::Mat frame = frames_.frame(cv::Size(sizes[1], sizes[0]), type);
            step[1] = frame.elemSize();
            step[0] = frame.step[0];
            auto* pixels = new cv::UMatData(this);
            pixels->data = pixels->origdata = frame.data;
            pixels->size = frame.step[0] * static_cast<std::size_t>(frame.rows);
            pixels->flags |= cv::UMatData::USER_ALLOCATED;
            return pixels;
        }
        bool allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const override
        {
            return data != nullptr;
        }
        void deallocate(cv::UMatData* data) const override { delete data; }

    private:
        SharedFrames& frames_;
    };

    int memory_file_;
    const ReadLimits& limits_;
    FrameAllocator allocator_{*this};
    std::uint64_t base_bytes_ = 0;
    std::uint64_t memory_bytes_ = 0;
    long cpu_seconds_ = 0;
    cv::Mat frame_;
};

void decode_as_child(int file_descriptor, const std::string& path, const ReadLimits& limits, int memory_file)
{
    set_limit(RLIMIT_CORE, 0, 0);
    std::set_new_handler(note_memory_refused);
    // An allocation past the bound leaves ENOMEM behind, whatever message the library that asked
    // for it then gives (a library may use malloc, or catch std::bad_alloc).
    errno = 0;
    const auto memory_was_refused = [] {
        return memory_refused || errno == ENOMEM;
    };
    try {
        SharedFrames frames(memory_file, limits);
        cv::Mat image = decode_image(FileBytes(file_descriptor, path), limits, frames);
        if (!frames.holds(image)) image = frames.adopt(image);
        Report report;
        report.kind = Report::decoded;
        report.rows = image.rows;
        report.cols = image.cols;
        report.type = image.type();
        report.step = image.step[0];
        send(report_pipe, report);
    } catch (const UnreadableImage& e) {
        send_refusal(report_pipe, memory_was_refused() ? Report::out_of_memory : Report::refused, e.what());
    } catch (const std::bad_alloc&) {
        send_refusal(report_pipe, Report::out_of_memory, "");
    } catch (const cv::Exception& e) {
        send_refusal(
            report_pipe,
            memory_was_refused() || e.code == cv::Error::StsNoMem ? Report::out_of_memory : Report::refused,
            "the decoder failed: " + printable_text(e.what()));
    } catch (const std::exception& e) {
        send_refusal(report_pipe, memory_was_refused() ? Report::out_of_memory : Report::refused,
                     "the decoder failed: " + printable_text(e.what()));
    }
}

// The decoding program's descriptors: the file, the memory file of its frame, its end of the
// report pipe.
constexpr int kFileDescriptor = 3, kFrameDescriptor = 4, kReportDescriptor = 5;

// Calls `visit` on every field of `limits`, in the order the decoding program takes them.
template <typename Limits, typename Visit>
void each_limit(Limits& limits, Visit visit)
{
    visit(limits.max_side);
    visit(limits.max_pixels);
    visit(limits.max_block_pixels);
    visit(limits.max_blocks);
    visit(limits.max_exr_header_bytes);
    visit(limits.max_exr_attribute_bytes);
    visit(limits.max_exr_header_allocations);
    visit(limits.max_exr_channels);
    visit(limits.max_exr_chunk_bytes);
    visit(limits.max_exr_decoded_bytes);
    visit(limits.max_tiff_allocation);
    visit(limits.max_jpeg_scans);
    visit(limits.decode_memory_margin);
    visit(limits.decode_cpu_seconds);
    visit(limits.decode_cpu_seconds_per_megapixel);
}

// ---- the parent's side ----

// Images whose pixels are a mapping of the child's frame, unmapped when the last Mat holding them
// goes. An image that is given new pixels gets them from OpenCV's own allocator.
class MappedFrameAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return cv::Mat::getStdAllocator()->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override
    {
        if (data == nullptr) return;
        ::munmap(data->origdata, data->size);
        delete data;
    }

    // An image over `bytes` mapped at `pixels`, owning the mapping.
    cv::Mat image(int rows, int cols, int type, std::size_t step, void* pixels, std::size_t bytes) const
    {
        cv::Mat image(rows, cols, type, pixels, step);
        auto* owner = new cv::UMatData(this);
        owner->data = owner->origdata = static_cast<uchar*>(pixels);
        owner->size = bytes;
        owner->refcount = 1;
        image.allocator = const_cast<MappedFrameAllocator*>(this);
        image.u = owner;
        return image;
    }
};

const MappedFrameAllocator& mapped_frames()
{
    static const auto* const allocator =
        new MappedFrameAllocator;  // never destroyed: images may outlive statics
    return *allocator;
}

// Reads the child's reports until it closes its end or `deadline` passes: the last one, with the
// bounds of the last `declared` report. False when the deadline passed.
bool read_reports(int pipe, std::chrono::steady_clock::time_point deadline, Report& last, Report& bounds)
{
    Report report;
    std::size_t got = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{pipe, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR) return true;
        if (polled <= 0) continue;
        const ssize_t count = ::read(pipe, reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return true;
        got += static_cast<std::size_t>(count);
        if (got < sizeof report) continue;
        got = 0;
        if (report.kind == Report::declared)
            bounds = report;
        else
            last = report;
    }
}

#ifndef BRELLIX_IMAGE_DECODER_PROGRAM
#define BRELLIX_IMAGE_DECODER_PROGRAM ""  // a build without the decoding program reads no file
#endif

// Starts the decoding program on `path`, its descriptors 3 to 5 the file, the frame's memory file
// and the report pipe's end (`given` in that order), no other but 0-2; its id.
pid_t start_decoder(const std::string& path, const ReadLimits& limits, const std::vector<int>& given)
{
    const std::string program = BRELLIX_IMAGE_DECODER_PROGRAM;
    if (program.empty()) throw UnreadableImage("no program to decode it in was built with this reader");
    std::vector<std::string> arguments = {path};
    each_limit(limits, [&](const auto& field) {
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, field);
        arguments.emplace_back(text, error == std::errc() ? end : text);
    });
    try {
        return BrellixCore::platform::start_process(program, arguments, given);
    } catch (const std::system_error& e) {
        throw UnreadableImage("its decoding program " + program + " could not be started: " + e.what());
    }
}

}  // namespace

int serve_image_decoding(int argc, char** argv)
{
    // PATH, then every limit in decimal (each_limit's order), as decode_image_in_child gives them.
    ReadLimits limits;
    int argument = 2;
    bool read = argc >= 2;
    each_limit(limits, [&](auto& field) {
        const char* text = argument < argc ? argv[argument++] : "";
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, field);
        read = read && error == std::errc() && stop == end;
    });
    if (!read || argument != argc) {
        std::fprintf(stderr,
                     "brellix-image-decoder: PATH and the reader's limits expected; it is started by "
                     "the image reader\n");
        return 2;
    }
    report_pipe = kReportDescriptor;
    decode_as_child(kFileDescriptor, argv[1], limits, kFrameDescriptor);
    // Ends past the exit handlers, as a decode past its bounds does (what the decoders left is
    // the process's to drop).
    ::_exit(0);
}

cv::Mat decode_image_in_child(int file_descriptor, const std::string& path, const ReadLimits& limits)
{
    const platform::unique_fd memory_file(::memfd_create("brellix-frame", MFD_CLOEXEC));
    int ends[2] = {-1, -1};
    if (memory_file.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        throw UnreadableImage("no process could be set up to decode it: " +
                              std::string(std::strerror(errno)));
    platform::unique_fd reading(ends[0]), writing(ends[1]);
    pid_t child = -1;
    if (alone_in_process()) {
        // A fork of a process of one thread holds every lock free: it decodes at once, sharing
        // what this process has loaded and set up.
        std::fflush(nullptr);  // nothing buffered is written twice
        child = ::fork();
        if (child < 0)
            throw UnreadableImage("no process could be started to decode it: " +
                                  std::string(std::strerror(errno)));
        if (child == 0) {
            report_pipe = writing.get();
            decode_as_child(file_descriptor, path, limits, memory_file.get());
            ::_exit(0);
        }
    } else {
        child = start_decoder(path, limits, {file_descriptor, memory_file.get(), writing.get()});
    }
    writing.reset();

    // The child's CPU time is bounded; a child that waits without spending any (it never should)
    // is ended when the longest CPU time it could be given has passed several times over.
    const double largest_cpu =
        cpu_scale * (limits.decode_cpu_seconds +
                     limits.decode_cpu_seconds_per_megapixel * static_cast<double>(limits.max_pixels) / 1e6);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<long long>(3 * largest_cpu) + 30);
    Report last, bounds;
    bounds.memory_bytes = limits.decode_memory_margin;
    bounds.cpu_seconds = static_cast<long>(std::ceil(cpu_scale * limits.decode_cpu_seconds));
    last.kind = Report::refused;
    const bool in_time = read_reports(reading.get(), deadline, last, bounds);
    if (!in_time) ::kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    if (!in_time)
        throw UnreadableImage("decoding it took longer than " +
                              std::to_string(static_cast<long long>(3 * largest_cpu) + 30) + " s");
    // SIGXCPU at the CPU bound, SIGKILL a second past it.
    const double cpu_spent = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU ||
         (WTERMSIG(status) == SIGKILL && cpu_spent >= static_cast<double>(bounds.cpu_seconds))))
        throw UnreadableImage("decoding it needs more than the " + std::to_string(bounds.cpu_seconds) +
                              " s of CPU time its image may take");
    if (last.kind == Report::out_of_memory)
        throw UnreadableImage("decoding it needs more than the " + megabytes(bounds.memory_bytes) +
                              " of memory its image may take" +
                              (last.why[0] != '\0' ? " (" + std::string(last.why) + ")" : std::string()));
    if (WIFSIGNALED(status))
        throw UnreadableImage("its decoder ended with signal " + std::to_string(WTERMSIG(status)) +
                              " within its bounds of " + megabytes(bounds.memory_bytes) + " of memory and " +
                              std::to_string(bounds.cpu_seconds) + " s of CPU time");
    if (last.kind == Report::refused)
        throw UnreadableImage(last.why[0] != '\0' ? last.why : "its decoder failed");

    // The frame: as large as the report says, in a memory file that holds it.
    const std::size_t bytes = last.step * static_cast<std::size_t>(last.rows);
    struct stat status_of_frame {};
    if (last.rows <= 0 || last.cols <= 0 || bytes == 0 ||
        last.step < static_cast<std::size_t>(last.cols) * CV_ELEM_SIZE(last.type) ||
        ::fstat(memory_file.get(), &status_of_frame) != 0 ||
        static_cast<std::uint64_t>(status_of_frame.st_size) < bytes)
        throw UnreadableImage("its decoder handed back no frame");
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, memory_file.get(), 0);
    if (pixels == MAP_FAILED)
        throw UnreadableImage("its frame could not be mapped: " + std::string(std::strerror(errno)));
    return mapped_frames().image(last.rows, last.cols, last.type, last.step, pixels, bytes);
}

}  // namespace ofxhost
