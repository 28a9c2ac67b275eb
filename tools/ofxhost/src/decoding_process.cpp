// The decoding process: decode_image run in a process of its own whose memory and CPU time the
// kernel bounds while it decodes, so that no file, whatever it makes a decoder do, costs more than
// its header declares plus fixed margins.
//
// Three processes take part beside the reader. The decoding service is forked once, at the
// reader's program start while it runs one thread (or at its first read, if it still runs one
// thread then): a fork of a process of one thread holds every lock free, and the service, which
// never starts a thread, can fork safely whenever it is asked, whatever threads the reader runs
// meanwhile. For each image the reader sends the service a request (its limits, the open file and
// one end of a socket pair passed along with it); the service forks a watcher, which forks the
// decoder and waits for it: the decoder reports on the socket, sets its own limits and puts the
// frame in System V shared memory (which, unlike a memory file, no file-size limit counts), and
// the watcher says how the decoder ended (its status and CPU time) and ends it past a wall-clock
// deadline or when the reader is gone. Each process is killed with its parent (a parent-death
// signal); the reader shuts the service down and waits for it at exit, so that the CPU time and
// peak memory of every decode count in the reader's own account of its children.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <ofxhost/decoding_service.h>
#include <platform/file.h>

#include "decoding_process.h"
#include "image_decoders.h"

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

// What a decode is asked to do: sent whole in one message, with the file and the decoder's end of
// the report socket passed along.
struct Request {
    ReadLimits limits;
};
static_assert(std::is_trivially_copyable_v<Request>);

// The message a request travels in, both ways: the request's bytes and room for the two
// descriptors passed with it (the file and the decoder's end of the report socket).
struct RequestMessage {
    explicit RequestMessage(Request& request) : bytes{&request, sizeof request}
    {
        message.msg_iov = &bytes;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
    }
    RequestMessage(const RequestMessage&) = delete;
    RequestMessage& operator=(const RequestMessage&) = delete;

    alignas(cmsghdr) char space[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec bytes;
    msghdr message{};
};

// What the decoder and its watcher report, each record one message.
struct Report {
    enum Kind : int { declared, decoded, refused, out_of_memory, ended } kind = refused;
    // declared: the bounds in force (the caller's own where they are lower).
    std::uint64_t memory_bytes = 0;
    long cpu_seconds = 0;
    bool memory_is_callers = false, cpu_is_callers = false;
    // decoded: the frame, in the shared memory segment `frame`.
    int rows = 0, cols = 0, type = 0, frame = -1;
    std::size_t step = 0;
    // ended: how the decoder ended.
    int status = 0;
    double cpu_spent = 0;
    bool timed_out = false;
    char why[400] = {};  // refused: the reason
};

void send_report(int socket, const Report& report)
{
    while (::send(socket, &report, sizeof report, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void send_refusal(int socket, Report::Kind kind, const std::string& why)
{
    Report report;
    report.kind = kind;
    std::snprintf(report.why, sizeof report.why, "%s", why.c_str());
    send_report(socket, report);
}

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

std::string system_reason()
{
    return std::strerror(errno);
}

// ---- the decoder's side ----

int report_socket = -1;  // the decoder's end, for the handlers below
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
    send_refusal(report_socket, Report::out_of_memory, "");
    ::_exit(0);
}

void free_unchecked(const volatile void*) {}  // the runtimes take a pair of hooks or none

// Sanitizers slow a decode down several times over.
constexpr double cpu_scale = 4;
#else
constexpr double cpu_scale = 1;
#endif

// The first number in /proc/self/FILE after `label` (0 where /proc does not tell).
unsigned long long proc_number(const char* file, std::string_view label)
{
    std::FILE* stream = std::fopen(("/proc/self/" + std::string(file)).c_str(), "re");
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

// The CPU time a decode of `pixels` may take, in whole seconds.
long cpu_bound(const ReadLimits& limits, double pixels)
{
    return static_cast<long>(std::ceil(
        cpu_scale * (limits.decode_cpu_seconds + limits.decode_cpu_seconds_per_megapixel * pixels / 1e6)));
}

// Sets a limit of this process, checked: a limit that cannot be set is a refusal said as such.
void set_limit(int resource, const char* what, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    if (::setrlimit(resource, &limit) != 0)
        throw UnreadableImage(std::string("its decoding process could not set its limit on ") + what + ": " +
                              system_reason());
}

rlimit limit_of(int resource)
{
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(resource, &limit);
    return limit;
}

// The decoder's frames: a shared memory segment the reader attaches, made once the header is
// read; its memory and CPU bounds set from what the decode declares, never above the limits the
// process was started under (the caller's).
class SharedFrames final : public FrameStore {
public:
    explicit SharedFrames(const ReadLimits& limits)
        : limits_(limits), callers_memory_(limit_of(RLIMIT_AS)), callers_cpu_(limit_of(RLIMIT_CPU))
    {
        base_bytes_ = mapped_bytes();
        // The hard CPU limit is set once, at the largest bound any image may be given (a process
        // may lower a hard limit, never raise it), and only the soft one moves: SIGXCPU at the
        // soft limit, SIGKILL at the hard one.
        cpu_hard_ = std::min<rlim_t>(static_cast<rlim_t>(cpu_bound(limits, static_cast<double>(limits.max_pixels))) + 1,
                                     callers_cpu_.rlim_max);
        bound(0, 0);
    }
    SharedFrames(const SharedFrames&) = delete;
    SharedFrames& operator=(const SharedFrames&) = delete;
    ~SharedFrames() override { release(); }

    void declare(std::uint64_t bytes, std::uint64_t pixels) override
    {
        bound(bytes, pixels);
        send_report(report_socket, bounds_);
    }

    // A frame asked for again (a decoder gave another type than its header told) replaces the
    // first, so that it reads as zeros.
    cv::Mat frame(cv::Size size, int type) override
    {
        release();
        const std::size_t step = static_cast<std::size_t>(size.width) * CV_ELEM_SIZE(type);
        const std::size_t bytes = step * static_cast<std::size_t>(size.height);
        if (bytes == 0) throw UnreadableImage("its frame could not be set aside: it is empty");
        const int segment = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment < 0) throw UnreadableImage("its frame could not be set aside: " + system_reason());
        void* pixels = ::shmat(segment, nullptr, 0);
        const int attach_error = errno;
        // Removed at once: it lasts while a process holds it (Linux lets the reader attach it
        // meanwhile), so that no decoder's end leaves it behind.
        ::shmctl(segment, IPC_RMID, nullptr);
        if (pixels == reinterpret_cast<void*>(-1)) {
            if (attach_error == ENOMEM) memory_refused = true;
            errno = attach_error;
            throw UnreadableImage("its frame could not be set aside: " + system_reason());
        }
        segment_ = segment;
        frame_ = cv::Mat(size, type, pixels, step);  // zero: a new segment reads as zeros
        return frame_;
    }

    cv::Mat adopt(const cv::Mat& image) override
    {
        cv::Mat shared = frame(image.size(), image.type());
        image.copyTo(shared);
        return shared;
    }

    // The frame the decode gave, in the shared segment.
    bool holds(const cv::Mat& image) const { return frame_.data != nullptr && image.data == frame_.data; }
    int segment() const { return segment_; }

private:
    void release()
    {
        if (frame_.data != nullptr) ::shmdt(frame_.data);
        frame_ = cv::Mat();
        segment_ = -1;
    }

    void bound(std::uint64_t declared_bytes, std::uint64_t pixels)
    {
        bounds_ = Report();
        bounds_.kind = Report::declared;
        bounds_.memory_bytes = limits_.decode_memory_margin + declared_bytes;
        rlim_t cpu = static_cast<rlim_t>(cpu_bound(limits_, static_cast<double>(pixels)));
        if (callers_cpu_.rlim_cur <= cpu) {
            cpu = callers_cpu_.rlim_cur;
            bounds_.cpu_is_callers = true;
        }
        cpu = std::min(cpu, cpu_hard_);
        bounds_.cpu_seconds = static_cast<long>(cpu);
#ifdef BRELLIX_SANITIZED_HEAP
        heap_limit = __sanitizer_get_current_allocated_bytes() + bounds_.memory_bytes;
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks(check_heap, free_unchecked) != 0;
        (void)hooked;
#else
        if (base_bytes_ != 0) {
            rlim_t memory = base_bytes_ + bounds_.memory_bytes;
            if (callers_memory_.rlim_cur <= memory) {
                memory = callers_memory_.rlim_cur;
                bounds_.memory_bytes = memory;
                bounds_.memory_is_callers = true;
            }
            set_limit(RLIMIT_AS, "its address space", memory, callers_memory_.rlim_max);
        }
#endif
        set_limit(RLIMIT_CPU, "its CPU time", cpu, cpu_hard_);
    }

    const ReadLimits& limits_;
    const rlimit callers_memory_, callers_cpu_;
    std::uint64_t base_bytes_ = 0;
    rlim_t cpu_hard_ = RLIM_INFINITY;
    Report bounds_;
    int segment_ = -1;
    cv::Mat frame_;
};

// Decodes the file and reports; returns once the reader has the frame (or the decode failed).
void decode_and_report(int file_descriptor, const ReadLimits& limits)
{
    std::set_new_handler(note_memory_refused);
    // An allocation past the bound leaves ENOMEM behind, whatever message the library that asked
    // for it then gives (a library may use malloc, or catch std::bad_alloc).
    errno = 0;
    const auto memory_was_refused = [] {
        return memory_refused || errno == ENOMEM;
    };
    try {
        set_limit(RLIMIT_CORE, "its core files", 0, 0);
        // No worker threads: their stacks and heaps would share the decode's bound.
        cv::setNumThreads(0);
        SharedFrames frames(limits);
        cv::Mat image = decode_image(FileBytes(file_descriptor), limits, frames);
        if (!frames.holds(image)) image = frames.adopt(image);
        Report report;
        report.kind = Report::decoded;
        report.rows = image.rows;
        report.cols = image.cols;
        report.type = image.type();
        report.step = image.step[0];
        report.frame = frames.segment();
        send_report(report_socket, report);
        // The segment lasts while this process holds it: until the reader has attached it too.
        char attached = 0;
        while (::recv(report_socket, &attached, 1, 0) < 0 && errno == EINTR) {
        }
    } catch (const UnreadableImage& e) {
        send_refusal(report_socket, memory_was_refused() ? Report::out_of_memory : Report::refused, e.what());
    } catch (const std::bad_alloc&) {
        send_refusal(report_socket, Report::out_of_memory, "");
    } catch (const cv::Exception& e) {
        send_refusal(
            report_socket,
            memory_was_refused() || e.code == cv::Error::StsNoMem ? Report::out_of_memory : Report::refused,
            "the decoder failed: " + printable_text(e.what()));
    } catch (const std::exception& e) {
        send_refusal(report_socket, memory_was_refused() ? Report::out_of_memory : Report::refused,
                     "the decoder failed: " + printable_text(e.what()));
    }
}

// Ends this process when its parent does (checked after it is set: the parent may have gone
// already).
void end_with_parent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(0);
}

// The decoder: standard streams on /dev/null, so that no library's own warnings reach the
// reader's standard error (sanitizer builds keep standard error for their reports).
[[noreturn]] void run_decoder(const Request& request, int file_descriptor, int report)
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
#ifndef BRELLIX_SANITIZED_HEAP
        ::dup2(nothing, STDERR_FILENO);
#endif
        ::close(nothing);
    }
    report_socket = report;
    decode_and_report(file_descriptor, request.limits);
    // Past the exit handlers, as a decode past its bounds ends (what the decoders left is the
    // process's to drop).
    ::_exit(0);
}

// The wall-clock time a decode may take: its CPU time could be spent waiting (it never should).
long long deadline_seconds(const ReadLimits& limits)
{
    return 3 * cpu_bound(limits, static_cast<double>(limits.max_pixels)) + 30;
}

// The watcher: forks the decoder, waits for it, and reports how it ended; ends it when the reader
// is gone or the deadline passed.
[[noreturn]] void run_watcher(const Request& request, int file_descriptor, int report)
{
    const pid_t watcher = ::getpid();
    const pid_t decoder = ::fork();
    if (decoder == 0) {
        end_with_parent(watcher);
        run_decoder(request, file_descriptor, report);
    }
    if (decoder < 0) {
        send_refusal(report, Report::refused, "no process could be started to decode it: " + system_reason());
        ::_exit(0);
    }
    ::close(file_descriptor);
    Report ended;
    ended.kind = Report::ended;
    const int decoder_end = static_cast<int>(::syscall(SYS_pidfd_open, decoder, 0));
    if (decoder_end >= 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds(request.limits));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ended.timed_out = true;
                ::kill(decoder, SIGKILL);
                break;
            }
            pollfd watched[2] = {{decoder_end, POLLIN, 0}, {report, 0, 0}};
            const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            if ((watched[0].revents & POLLIN) != 0) break;
            if ((watched[1].revents & (POLLHUP | POLLERR)) != 0) {  // the reader is gone
                ::kill(decoder, SIGKILL);
                break;
            }
        }
    }
    rusage usage{};
    while (::wait4(decoder, &ended.status, 0, &usage) < 0 && errno == EINTR) {
    }
    ended.cpu_spent = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    send_report(report, ended);
    ::_exit(0);
}

// A request and the two descriptors passed with it, or false when the reader has shut the
// service down (or sent something else, whose descriptors are closed).
bool receive_request(int control, Request& request, int (&passed)[2], bool& ended)
{
    RequestMessage received(request);
    msghdr& message = received.message;
    ssize_t got = -1;
    while ((got = ::recvmsg(control, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    ended = got <= 0;
    int count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t fds = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < fds; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (count < 2)
                passed[count] = fd;
            else
                ::close(fd);
            ++count;
        }
    }
    if (got == static_cast<ssize_t>(sizeof request) && count == 2 && (message.msg_flags & MSG_TRUNC) == 0)
        return true;
    for (int i = 0; i < std::min(count, 2); ++i) ::close(passed[i]);
    return false;
}

// The service: alone in its process, with no descriptor but its control socket (and standard
// error), the signals' default handling, and ended with its reader.
[[noreturn]] void run_service(int control, pid_t reader)
{
    end_with_parent(reader);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    constexpr int kControl = 3;
    if (control != kControl) {
        ::dup2(control, kControl);
        ::close(control);
    }
    ::close_range(kControl + 1, ~0U, 0);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
    const pid_t service = ::getpid();
    for (;;) {
        Request request;
        int passed[2] = {-1, -1};
        bool ended = false;
        const bool received = receive_request(kControl, request, passed, ended);
        if (ended) break;
        if (!received) continue;
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            end_with_parent(service);
            ::close(kControl);
            run_watcher(request, passed[0], passed[1]);
        }
        if (watcher < 0)
            send_refusal(passed[1], Report::refused, "no process could be started to decode it: " + system_reason());
        ::close(passed[0]);
        ::close(passed[1]);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    // Every watcher waited for, so that what the decoders spent is in the service's account.
    while (::wait(nullptr) > 0 || errno == EINTR) {
    }
    ::_exit(0);
}

// ---- the reader's side ----

struct Service {
    std::mutex mutex;
    pid_t process = -1;
    pid_t reader = -1;  // the process that started it (a fork of the reader has none)
    int control = -1;
};

Service& service()
{
    static auto* const running = new Service;  // never destroyed: it is shut down at exit
    return *running;
}

// Shuts the service down (it sees its control socket end, whoever else holds it) and waits for it.
void stop_service()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (running.reader != ::getpid()) return;
    ::shutdown(running.control, SHUT_RDWR);
    ::close(running.control);
    while (::waitpid(running.process, nullptr, 0) < 0 && errno == EINTR) {
    }
    running.reader = -1;
}

void start_service_locked(Service& running)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw UnreadableImage("no decoding service could be started: " + system_reason());
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t reader = ::getpid();
    const pid_t process = ::fork();
    if (process == 0) {
        ::close(ends[0]);
        run_service(ends[1], reader);
    }
    ::close(ends[1]);
    if (process < 0) {
        ::close(ends[0]);
        throw UnreadableImage("no decoding service could be started: " + system_reason());
    }
    running.process = process;
    running.control = ends[0];
    running.reader = reader;
    static const bool stopped_at_exit = std::atexit(stop_service) == 0;
    (void)stopped_at_exit;
}

// The service's control socket, the service started here if it is not running and this process
// runs one thread.
int service_socket()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (running.reader != ::getpid()) {
        if (!alone_in_process())
            throw UnreadableImage(
                "no decoding service runs in this program, and it runs other threads, whose locks a fork "
                "could inherit: a program that reads images starts the service first "
                "(start_image_decoding_service)");
        start_service_locked(running);
    }
    return running.control;
}

// Images whose pixels are an attached shared memory segment, detached when the last Mat holding
// them goes. An image that is given new pixels gets them from OpenCV's own allocator.
class SharedFrameAllocator final : public cv::MatAllocator {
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
        ::shmdt(data->origdata);
        delete data;
    }

    // An image over `bytes` attached at `pixels`, owning the attachment.
    cv::Mat image(int rows, int cols, int type, std::size_t step, void* pixels, std::size_t bytes) const
    {
        cv::Mat image(rows, cols, type, pixels, step);
        auto* owner = new cv::UMatData(this);
        owner->data = owner->origdata = static_cast<uchar*>(pixels);
        owner->size = bytes;
        owner->refcount = 1;
        image.allocator = const_cast<SharedFrameAllocator*>(this);
        image.u = owner;
        return image;
    }
};

const SharedFrameAllocator& shared_frames()
{
    static const auto* const allocator =
        new SharedFrameAllocator;  // never destroyed: images may outlive statics
    return *allocator;
}

// The frame a decoder reported, attached here (null when it is not the size reported).
void* attach_frame(const Report& decoded, std::size_t bytes)
{
    shmid_ds status{};
    if (decoded.frame < 0 || ::shmctl(decoded.frame, IPC_STAT, &status) != 0 || status.shm_segsz < bytes)
        return nullptr;
    void* pixels = ::shmat(decoded.frame, nullptr, 0);
    return pixels == reinterpret_cast<void*>(-1) ? nullptr : pixels;
}

}  // namespace

void start_image_decoding_service()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (running.reader == ::getpid()) return;
    try {
        start_service_locked(running);
    } catch (const UnreadableImage&) {
        // Said at the first read, which starts it then or says why it cannot.
    }
}

cv::Mat decode_image_in_child(int file_descriptor, const ReadLimits& limits)
{
    Request request;
    request.limits = limits;

    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw UnreadableImage("no process could be set up to decode it: " + system_reason());
    const BrellixCore::platform::unique_fd ours(ends[0]);
    {
        const BrellixCore::platform::unique_fd theirs(ends[1]);
        const int control = service_socket();
        const int passed[2] = {file_descriptor, theirs.get()};
        RequestMessage sent_message(request);
        msghdr& message = sent_message.message;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof passed);
        std::memcpy(CMSG_DATA(header), passed, sizeof passed);
        ssize_t sent = -1;
        while ((sent = ::sendmsg(control, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        if (sent != static_cast<ssize_t>(sizeof request))
            throw UnreadableImage("the decoding service could not be asked to decode it: " + system_reason());
    }

    Report last, bounds, ended;
    bounds.memory_bytes = limits.decode_memory_margin;
    bounds.cpu_seconds = cpu_bound(limits, 0);
    last.kind = Report::refused;
    bool has_ended = false;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    for (;;) {
        Report report;
        const ssize_t got = ::recv(ours.get(), &report, sizeof report, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof report)) break;
        if (report.kind == Report::declared) {
            bounds = report;
        } else if (report.kind == Report::ended) {
            ended = report;
            has_ended = true;
            break;
        } else {
            last = report;
            last.why[sizeof last.why - 1] = '\0';
            if (report.kind == Report::decoded) {
                bytes = report.step * static_cast<std::size_t>(std::max(report.rows, 0));
                if (report.rows > 0 && report.cols > 0 &&
                    report.step >= static_cast<std::size_t>(report.cols) * CV_ELEM_SIZE(report.type))
                    pixels = attach_frame(report, bytes);
                const char attached = 1;
                ::send(ours.get(), &attached, 1, MSG_NOSIGNAL);
            }
        }
    }
    cv::Mat image;
    if (pixels != nullptr) image = shared_frames().image(last.rows, last.cols, last.type, last.step, pixels, bytes);

    if (!has_ended) throw UnreadableImage("its decoding service ended before the decode did");
    const int status = ended.status;
    if (ended.timed_out)
        throw UnreadableImage("decoding it took longer than " + std::to_string(deadline_seconds(limits)) + " s");
    // SIGXCPU at the soft CPU limit, SIGKILL at the hard one (the only signal where the caller's
    // hard limit is the soft one too). The CPU time wait4 tells is sampled in ticks, and falls short
    // of what the kernel checked the limit against by up to some 5 % (seen under load).
    if (WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU ||
         (WTERMSIG(status) == SIGKILL && ended.cpu_spent >= 0.9 * static_cast<double>(bounds.cpu_seconds))))
        throw UnreadableImage("decoding it needs more than the " + std::to_string(bounds.cpu_seconds) +
                              (bounds.cpu_is_callers ? " s of CPU time this program's own limit allows (ulimit -t)"
                                                     : " s of CPU time its image may take"));
    if (last.kind == Report::out_of_memory)
        throw UnreadableImage(
            "decoding it needs more than the " + megabytes(bounds.memory_bytes) +
            (bounds.memory_is_callers ? " of address space this program's own limit allows (ulimit -v)"
                                      : " of memory its image may take") +
            (last.why[0] != '\0' ? " (" + std::string(last.why) + ")" : std::string()));
    if (WIFSIGNALED(status))
        throw UnreadableImage("its decoder ended with signal " + std::to_string(WTERMSIG(status)) +
                              " within its bounds of " + megabytes(bounds.memory_bytes) + " of memory and " +
                              std::to_string(bounds.cpu_seconds) + " s of CPU time");
    if (last.kind == Report::refused)
        throw UnreadableImage(last.why[0] != '\0' ? last.why : "its decoder failed");
    if (image.empty()) throw UnreadableImage("its decoder handed back no frame");
    return image;
}

}  // namespace ofxhost
