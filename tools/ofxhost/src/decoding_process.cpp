// The decoding process: decode_image run in a process of its own whose memory and CPU time the
// kernel bounds while it decodes, so that no file, whatever it makes a decoder do, costs more than
// its header declares plus fixed margins.
//
// Three processes take part beside the reader. The decoding service is forked once, at the
// reader's program start while it runs one thread (or at its first read, if it still runs one
// thread then; its signal thread, which holds no lock, aside): a fork of a process of one thread
// holds every lock free, and the service, which
// never starts a thread, can fork safely whenever it is asked, whatever threads the reader runs
// meanwhile. For each image the reader sends the service a request (its limits, the open file and
// one end of each of two socket pairs, the decoder's and the watcher's channels, passed along with
// it); the service forks a watcher, which forks the decoder, tells the reader the decoder's
// process and only then lets it run: the decoder reports on its channel, sets its own limits and
// puts the frame in System V shared memory (which, unlike a memory file, no file-size limit
// counts), and the watcher says on its own channel how the decoder ended (its status and CPU time)
// and ends it past a deadline of time run or when the reader is gone. The service tells what a
// watcher could not (a watcher that was killed). The reader trusts none of the decoder's records:
// a file may have taken the decoder over; and so the decoder, before it runs any decoding code,
// holds no descriptor but those it decodes with (never the watcher's channel) and no capability,
// and the reader ends the segment of its frame itself. Each process is killed with its parent (a
// parent-death signal); the reader shuts the service down and waits for it at exit, so that the
// CPU time and peak memory of every decode count in the reader's own account of its children, and
// starts it again where it ended before the reader did.

#include <fcntl.h>
#include <linux/capability.h>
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
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <ofxhost/decoding_service.h>
#include <platform/file.h>
#include <platform/process.h>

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

// What a decode is asked to do: sent whole in one message, with the file and the far ends of the
// decoder's and the watcher's channels passed along.
struct Request {
    ReadLimits limits;
};
static_assert(std::is_trivially_copyable_v<Request>);

// The descriptors passed with a request, in this order.
enum Passed { passed_file, passed_decoders_channel, passed_watchers_channel, passed_count };

// The message a request travels in, both ways: the request's bytes and room for the descriptors
// passed with it.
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

    alignas(cmsghdr) char space[CMSG_SPACE(passed_count * sizeof(int))] = {};
    iovec bytes;
    msghdr message{};
};

using Report = DecoderReport;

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

// The watcher's or the service's last record where no decoder ran or none could be told of.
void send_ended_because(int socket, const std::string& why)
{
    send_refusal(socket, Report::ended, why);
}

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0 ? 1 : 0)) + " MiB";
}

std::string system_reason()
{
    return std::strerror(errno);
}

// What a wait status tells of how a process ended: "signal 9", "exit code 1".
std::string ending_of(int status)
{
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit code " + std::to_string(WEXITSTATUS(status));
}

// Closes every descriptor of this process but its standard streams and `kept`, so that what it
// forks inherits nothing else (the service's control socket, other decodes' channels).
void close_all_but(std::initializer_list<int> kept)
{
    std::vector<int> sorted(kept);
    std::sort(sorted.begin(), sorted.end());
    unsigned first_unkept = STDERR_FILENO + 1;
    for (const int descriptor : sorted) {
        if (descriptor < static_cast<int>(first_unkept)) continue;
        if (static_cast<unsigned>(descriptor) > first_unkept)
            ::close_range(first_unkept, static_cast<unsigned>(descriptor) - 1, 0);
        first_unkept = static_cast<unsigned>(descriptor) + 1;
    }
    ::close_range(first_unkept, ~0U, 0);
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

// The first number in the /proc file `path` after `label` (0 where /proc does not tell).
unsigned long long proc_number(const char* path, std::string_view label)
{
    std::FILE* stream = std::fopen(path, "re");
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

// True when this process runs one thread besides its signal thread, which holds no lock (false
// where /proc does not tell).
bool alone_in_process()
{
    return proc_number("/proc/self/status", "Threads:") ==
           1 + static_cast<unsigned long long>(BrellixCore::platform::program_signal_threads());
}

// The memory this process maps now (its address space: statm's first field, in pages), or 0
// where /proc is missing.
std::uint64_t mapped_bytes()
{
    return proc_number("/proc/self/statm", "") * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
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

// Why the system gave no shared memory segment of `bytes` for a frame (errno `error`): its limits
// named, as the administrator sets them, where one of them is why.
std::string shared_memory_refusal(int error, std::uint64_t bytes)
{
    const std::string frame = "this frame's " + megabytes(bytes);
    const unsigned long long segment_limit = proc_number("/proc/sys/kernel/shmmax", "");
    if (error == EINVAL && segment_limit != 0 && bytes > segment_limit)
        return "the system's limit on one shared memory segment, kernel.shmmax (" + megabytes(segment_limit) +
               "), is below " + frame;
    if (error == ENOSPC) {
        std::uint64_t all_bytes = UINT64_MAX;  // kernel.shmall counts pages
        if (__builtin_mul_overflow(proc_number("/proc/sys/kernel/shmall", ""),
                                   static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)), &all_bytes))
            all_bytes = UINT64_MAX;
        return "the system's limits on shared memory, kernel.shmall (" + megabytes(all_bytes) +
               " in all) and kernel.shmmni (" + std::to_string(proc_number("/proc/sys/kernel/shmmni", "")) +
               " segments), leave no room for " + frame;
    }
    return std::strerror(error);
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
#ifndef BRELLIX_SANITIZED_HEAP
        // The address-space bound is what this process maps now plus what the decode may take:
        // where that cannot be read, no bound would be in force, and nothing is decoded.
        if (base_bytes_ == 0)
            throw UnreadableImage("its decoding process cannot bound its memory: /proc/self/statm, which tells what "
                                  "it maps, cannot be read");
#endif
        // Until the header is read, the hard limits stay where the bounds of the largest image may
        // go (a process may lower a hard limit, never raise it); once it is read, they are the
        // decode's own and this process can never raise its bounds again.
        cpu_hard_ = std::min<rlim_t>(static_cast<rlim_t>(cpu_bound(limits, static_cast<double>(limits.max_pixels))) + 1,
                                     callers_cpu_.rlim_max);
        bound(0, 0, false);
    }
    SharedFrames(const SharedFrames&) = delete;
    SharedFrames& operator=(const SharedFrames&) = delete;
    ~SharedFrames() override { release(); }

    void declare(std::uint64_t bytes, std::uint64_t pixels) override
    {
        bound(bytes, pixels, true);
        send_report(report_socket, bounds_);
    }

    // A frame asked for again (a decoder gave another type than its header told) replaces the
    // first, so that it reads as zeros.
    cv::Mat frame(cv::Size size, int type) override
    {
        release();
        std::size_t step = 0, bytes = 0;
        if (size.width <= 0 || size.height <= 0 ||
            __builtin_mul_overflow(static_cast<std::size_t>(size.width), CV_ELEM_SIZE(type), &step) ||
            __builtin_mul_overflow(step, static_cast<std::size_t>(size.height), &bytes))
            throw UnreadableImage("its frame could not be set aside: it is empty or beyond any memory");
        const int segment = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment < 0)
            throw UnreadableImage("its frame could not be set aside: " + shared_memory_refusal(errno, bytes));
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

    // The bounds of a decode that declared `declared_bytes` for `pixels`; `final` once its header
    // is read: then the hard limits are the soft ones, so the kernel ends the decode at its bound
    // (SIGKILL at the CPU bound) and nothing the decoder does can raise it.
    void bound(std::uint64_t declared_bytes, std::uint64_t pixels, bool final)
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
        rlim_t memory = base_bytes_ + bounds_.memory_bytes;
        if (callers_memory_.rlim_cur <= memory) {
            memory = callers_memory_.rlim_cur;
            bounds_.memory_bytes = memory;
            bounds_.memory_is_callers = true;
        }
        set_limit(RLIMIT_AS, "its address space", memory, final ? memory : callers_memory_.rlim_max);
#endif
        set_limit(RLIMIT_CPU, "its CPU time", cpu, final ? cpu : cpu_hard_);
    }

    const ReadLimits& limits_;
    const rlimit callers_memory_, callers_cpu_;
    std::uint64_t base_bytes_ = 0;
    rlim_t cpu_hard_ = RLIM_INFINITY;
    Report bounds_;
    int segment_ = -1;
    cv::Mat frame_;
};

StandInDecode stand_in = nullptr;  // set by tests alone (decode_with_stand_in)

#ifndef BRELLIX_SANITIZED_HEAP
// A decoder that dies of a fault or an abort after an allocation was refused at its memory bound
// (a library that does not survive a failed allocation) is said as past that bound: ENOMEM or the
// refused C++ allocation is still what the process last saw. (Sanitizer builds keep their own
// handlers, and bound the heap otherwise.)
void end_at_memory_bound(int signal)
{
    if (memory_refused || errno == ENOMEM) {
        Report report;
        report.kind = Report::out_of_memory;
        ::send(report_socket, &report, sizeof report, MSG_NOSIGNAL);
        ::_exit(0);
    }
    ::raise(signal);  // the default action, restored on entry
}

void name_memory_bound_on_crash()
{
    static char stack[1 << 16];  // a fault may come from a stack at its bound
    const stack_t alternate{stack, 0, sizeof stack};
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = end_at_memory_bound;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT}) ::sigaction(signal, &action, nullptr);
}
#endif

// The capability sets this process holds (false where they cannot be read).
bool read_capabilities(__user_cap_data_struct (&sets)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, sets) == 0;
}

// Why this process still holds a capability after it gave them up ("" where it holds none).
std::string capability_still_held(const __user_cap_data_struct (&sets)[_LINUX_CAPABILITY_U32S_3], int known,
                                  bool bounding_dropped)
{
    for (const __user_cap_data_struct& set : sets)
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0)
            return "its effective, permitted or inheritable set is not empty";
    for (int capability = 0; capability < known; ++capability) {
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) != 0)
            return "its ambient set is not empty";
        if (bounding_dropped && ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) != 0)
            return "its bounding set is not empty";
    }
    return {};
}

// Gives up every capability this process holds, checked: a root decoder keeps root's user but none
// of root's rights over other users' files, processes and limits (CAP_SYS_RESOURCE would let it
// raise a hard limit again). The bounding set goes first, where the process may drop from it
// (CAP_SETPCAP, which goes with the rest); a process without that right keeps it, and with
// no_new_privs and nothing permitted no program it runs gains a capability from it. A process that
// holds none (not root) has nothing to drop.
void give_up_capabilities()
{
    const auto refusal = [](const std::string& why) {
        return UnreadableImage("its decoding process could not give up its capabilities: " + why);
    };
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (!read_capabilities(held)) throw refusal(system_reason());
    const bool may_drop_bounding =
        (held[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
    int known = 0;  // the capabilities this kernel knows: those its bounding set answers for
    for (; ::prctl(PR_CAPBSET_READ, known, 0, 0, 0) >= 0; ++known)
        if (may_drop_bounding && ::prctl(PR_CAPBSET_DROP, known, 0, 0, 0) != 0)
            throw refusal(system_reason());
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) throw refusal(system_reason());
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) throw refusal(system_reason());
    __user_cap_data_struct left[_LINUX_CAPABILITY_U32S_3] = {};
    if (!read_capabilities(left)) throw refusal(system_reason());
    if (const std::string why = capability_still_held(left, known, may_drop_bounding); !why.empty())
        throw refusal(why);
}

// Decodes the file and reports; returns once the reader has the frame (or the decode failed).
void decode_and_report(int file_descriptor, const ReadLimits& limits)
{
    std::set_new_handler(note_memory_refused);
#ifndef BRELLIX_SANITIZED_HEAP
    name_memory_bound_on_crash();
#endif
    // An allocation past the bound leaves ENOMEM behind, whatever message the library that asked
    // for it then gives (a library may use malloc, or catch std::bad_alloc).
    errno = 0;
    const auto memory_was_refused = [] {
        return memory_refused || errno == ENOMEM;
    };
    try {
        set_limit(RLIMIT_CORE, "its core files", 0, 0);
        // Checked here, where the file is decoded: set-user-ID files run as any other from now on.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1)
            throw UnreadableImage("its decoding process could not give up gaining privileges: " + system_reason());
        // Before any decoding code runs, and before its bounds are set (setting them only ever
        // lowers them, which takes no capability): nothing the file makes the decoder do can raise
        // them again.
        give_up_capabilities();
        // No worker threads: their stacks and heaps would share the decode's bound.
        cv::setNumThreads(0);
        SharedFrames frames(limits);
        const FileBytes bytes(file_descriptor);
        cv::Mat image = stand_in != nullptr ? stand_in(bytes, limits, frames, report_socket)
                                            : decode_image(bytes, limits, frames);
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

// The signals of the service and the processes it forks, which end with their reader (a
// parent-death signal, the end of their sockets) and so need no signal of their own: what the
// reader was started with ignored stays ignored, its handlers (which clean up after the reader)
// are never run here, and the signals a terminal or a shell sends to the whole process group
// (^C, ^\, a hang-up, a shell's SIGTERM) are ignored, so that they end the reader alone, as its
// own handling chooses. Stopping (^Z) stops these processes as any other.
void take_decoding_signals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) ::signal(signal, SIG_DFL);
    }
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The decoder: standard streams on /dev/null, so that no library's own warnings reach the
// reader's standard error (sanitizer builds keep standard error for their reports). It starts
// once its watcher has told the reader who it is (`released` ends).
[[noreturn]] void run_decoder(const Request& request, int file_descriptor, int report, int released)
{
    char byte = 0;
    ssize_t got = -1;
    while ((got = ::read(released, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) ::_exit(0);  // its watcher is gone
    ::close(released);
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

// The wall-clock time a decode may take while it and its reader run: its CPU time could be spent
// waiting (it never should).
long long deadline_seconds(const ReadLimits& limits)
{
    return static_cast<long long>(
        std::ceil(3.0 * static_cast<double>(cpu_bound(limits, static_cast<double>(limits.max_pixels))) +
                  std::max(limits.decode_wait_seconds, 0.0)));
}

// True when the process `pid` is stopped (^Z, SIGSTOP) or traced at a stop.
bool stopped(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* stream = std::fopen(path, "re");
    if (stream == nullptr) return false;
    char line[512];
    const bool read = std::fgets(line, sizeof line, stream) != nullptr;
    std::fclose(stream);
    const char* name_end = read ? std::strrchr(line, ')') : nullptr;  // the state follows the name
    return name_end != nullptr && name_end[1] == ' ' && (name_end[2] == 'T' || name_end[2] == 't');
}

// The watcher: forks the decoder, tells the reader its process, waits for it, and reports how it
// ended, all on its own channel (`channel`), which the decoder never holds; ends the decoder when
// the reader is gone (its end of the channel is) or past the deadline, which counts only the time
// both the decoder and the reader run (a stopped job, ^Z, waits as long as it is stopped).
[[noreturn]] void run_watcher(const Request& request, int file_descriptor, int report, int channel, pid_t reader)
{
    const pid_t watcher = ::getpid();
    close_all_but({file_descriptor, report, channel});
    int release[2] = {-1, -1};
    if (::pipe2(release, O_CLOEXEC) != 0) {
        send_ended_because(channel, "no process could be set up to decode it: " + system_reason());
        ::_exit(0);
    }
    const pid_t decoder = ::fork();
    if (decoder == 0) {
        end_with_parent(watcher);
        // Before any decoding code runs: the decoder holds nothing but what it decodes with.
        close_all_but({file_descriptor, report, release[0]});
        run_decoder(request, file_descriptor, report, release[0]);
    }
    ::close(release[0]);
    ::close(file_descriptor);
    ::close(report);
    if (decoder < 0) {
        send_ended_because(channel, "no process could be started to decode it: " + system_reason());
        ::_exit(0);
    }
    // The reader learns the decoder's process before the decoder runs.
    Report started;
    started.kind = Report::started;
    started.decoder = decoder;
    send_report(channel, started);
    (void)!::write(release[1], "r", 1);
    ::close(release[1]);

    Report ended;
    ended.kind = Report::ended;
    const int decoder_end = static_cast<int>(::syscall(SYS_pidfd_open, decoder, 0));
    if (decoder_end >= 0) {
        using clock = std::chrono::steady_clock;
        constexpr std::chrono::milliseconds tick(500);
        const std::chrono::milliseconds deadline = std::chrono::seconds(deadline_seconds(request.limits));
        std::chrono::milliseconds counted(0);
        auto last = clock::now();
        for (;;) {
            const auto now = clock::now();
            // A tick is counted while both run, and never as more than two (a stopped watcher
            // wakes to find the time it was stopped gone).
            if (!stopped(decoder) && !stopped(reader))
                counted += std::min(std::chrono::duration_cast<std::chrono::milliseconds>(now - last), 2 * tick);
            last = now;
            if (counted >= deadline) {
                ended.timed_out = 1;
                ::kill(decoder, SIGKILL);
                break;
            }
            pollfd watched[2] = {{decoder_end, POLLIN, 0}, {channel, 0, 0}};
            const int ready = ::poll(watched, 2, static_cast<int>(tick.count()));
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
    pid_t waited = -1;
    while ((waited = ::wait4(decoder, &ended.status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != decoder) {  // how it ended is lost: said, not taken for a decode that failed
        send_ended_because(channel, "its decoder could not be waited for: " + system_reason());
        ::_exit(0);
    }
    ended.cpu_spent = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    send_report(channel, ended);
    ::_exit(0);
}

// A request and the descriptors passed with it, or false when the reader has shut the service down
// (or sent something else, whose descriptors are closed).
bool receive_request(int control, Request& request, int (&passed)[passed_count], bool& ended)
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
            if (count < passed_count)
                passed[count] = fd;
            else
                ::close(fd);
            ++count;
        }
    }
    if (got == static_cast<ssize_t>(sizeof request) && count == passed_count &&
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0)
        return true;
    for (int i = 0; i < std::min<int>(count, passed_count); ++i) ::close(passed[i]);
    return false;
}

// A watcher the service forked, with the channel it tells the reader on: kept until the watcher
// ends, so that a watcher that ends before it told how the decode ended is said so.
struct Watcher {
    pid_t process = -1;
    int end = -1;      // its pidfd
    int channel = -1;  // the watcher's end of its channel
};

// Waits for a watcher that ended, and tells its reader when it ended otherwise than after its
// last record.
void reap_watcher(const Watcher& watcher)
{
    int status = 0;
    while (::waitpid(watcher.process, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        send_ended_because(watcher.channel, "its decode's watcher ended (" + ending_of(status) +
                                                ") before it told how the decode ended");
    ::close(watcher.channel);
    ::close(watcher.end);
}

// The service: alone in its process, with no descriptor but its control socket (and standard
// error), the decoding processes' signals, and ended with its reader (its decoders give up gaining
// privileges themselves, checked where the file is decoded).
[[noreturn]] void run_service(int control, pid_t reader)
{
    end_with_parent(reader);
    take_decoding_signals();
    close_all_but({control});
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
    const pid_t service = ::getpid();
    std::vector<Watcher> watchers;
    std::vector<pollfd> watched;
    for (;;) {
        watched.assign(1, pollfd{control, POLLIN, 0});
        for (const Watcher& each : watchers) watched.push_back({each.end, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;  // EINTR: nothing else fails here
        for (std::size_t i = watchers.size(); i-- > 0;)
            if (watched[i + 1].revents != 0) {
                reap_watcher(watchers[i]);
                watchers.erase(watchers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        if (watched[0].revents == 0) continue;
        Request request;
        int passed[passed_count] = {-1, -1, -1};
        bool ended = false;
        const bool received = receive_request(control, request, passed, ended);
        if (ended) break;
        if (!received) continue;
        const int channel = passed[passed_watchers_channel];
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            end_with_parent(service);
            run_watcher(request, passed[passed_file], passed[passed_decoders_channel], channel, reader);
        }
        ::close(passed[passed_file]);
        ::close(passed[passed_decoders_channel]);
        const int watcher_end = watcher > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, watcher, 0)) : -1;
        if (watcher < 0) {
            send_ended_because(channel, "no process could be started to decode it: " + system_reason());
        } else if (watcher_end < 0) {
            int status = 0;  // a kernel without pidfds: waited for at once, one decode at a time
            while (::waitpid(watcher, &status, 0) < 0 && errno == EINTR) {
            }
        } else {
            watchers.push_back({watcher, watcher_end, channel});
            continue;
        }
        ::close(channel);
    }
    // Every watcher waited for, so that what the decoders spent is in the service's account.
    for (const Watcher& each : watchers) reap_watcher(each);
    ::_exit(0);
}

// ---- the reader's side ----

struct Service {
    std::mutex mutex;
    pid_t process = -1;
    pid_t reader = -1;  // the process that started it (a fork of the reader has none)
    int control = -1;
    std::string ended;  // how it ended, where it ended before the reader did
};

Service& service()
{
    static auto* const running = new Service;  // never destroyed: it is shut down at exit
    return *running;
}

// True when this process's service has ended (it is waited for, and said in `running.ended`). Its
// control socket is kept open, shut down, as other threads may hold its number.
bool service_ended_locked(Service& running, bool wait)
{
    if (running.reader != ::getpid()) return false;
    if (!running.ended.empty()) return true;
    int status = 0;
    pid_t waited = 0;
    for (int tries = 0; (waited = ::waitpid(running.process, &status, WNOHANG)) == 0 && wait && tries < 100; ++tries)
        ::usleep(10'000);
    if (waited != running.process) return false;
    running.ended = ending_of(status);
    ::shutdown(running.control, SHUT_RDWR);
    return true;
}

// Shuts the service down (it sees its control socket end, whoever else holds it) and waits for it.
void stop_service()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (running.reader != ::getpid()) return;
    ::shutdown(running.control, SHUT_RDWR);
    ::close(running.control);
    while (running.ended.empty() && ::waitpid(running.process, nullptr, 0) < 0 && errno == EINTR) {
    }
    running.reader = -1;
}

void start_service_locked(Service& running)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw UnreadableImage("no decoding service could be started: " + system_reason());
    // Its watchers wait for their decoders, and this process for it, whatever a caller ignored.
    try {
        BrellixCore::platform::make_children_waitable();
    } catch (const std::system_error& error) {
        throw UnreadableImage(std::string("no decoding service could be started: ") + error.what());
    }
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
    running.ended.clear();
    static const bool stopped_at_exit = std::atexit(stop_service) == 0;
    (void)stopped_at_exit;
}

// Starts the service, in place of one that ended (whose control socket no other thread holds: this
// process runs one thread).
void restart_service_locked(Service& running)
{
    if (running.reader == ::getpid()) {
        ::close(running.control);
        running.reader = -1;
    }
    start_service_locked(running);
}

// The service's control socket, the service started here (again, where it ended) if it is not
// running and this process runs one thread.
int service_socket()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    const bool ended = service_ended_locked(running, false);
    if (running.reader != ::getpid() || ended) {
        if (!alone_in_process())
            throw UnreadableImage(
                (ended ? "its decoding service ended (" + running.ended + ") and cannot be started again"
                       : std::string("no decoding service runs in this program")) +
                ", and it runs other threads, whose locks a fork could inherit: a program that reads images "
                "starts the service first (start_image_decoding_service)");
        restart_service_locked(running);
    }
    return running.control;
}

// How the service ended, where a read found it ended (it is started again at the next read
// where it can be).
std::optional<std::string> service_ending()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (!service_ended_locked(running, true)) return std::nullopt;
    return running.ended;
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

    // An image over `bytes` attached at `pixels`, owning the attachment (detached if the image
    // cannot be made).
    cv::Mat image(int rows, int cols, int type, std::size_t step, void* pixels, std::size_t bytes) const
    {
        std::unique_ptr<cv::UMatData> owner;
        try {
            owner = std::make_unique<cv::UMatData>(this);
            cv::Mat image(rows, cols, type, pixels, step);
            owner->data = owner->origdata = static_cast<uchar*>(pixels);
            owner->size = bytes;
            owner->refcount = 1;
            image.allocator = const_cast<SharedFrameAllocator*>(this);
            image.u = owner.release();
            return image;
        } catch (...) {
            ::shmdt(pixels);
            throw;
        }
    }
};

const SharedFrameAllocator& shared_frames()
{
    static const auto* const allocator =
        new SharedFrameAllocator;  // never destroyed: images may outlive statics
    return *allocator;
}

UnreadableImage inconsistent(const std::string& what)
{
    return UnreadableImage("its decoder's report is inconsistent: " + what);
}

// The bytes of the frame a decoder reported, checked against the request and the size of the
// segment it is in: only a frame within the request's limits, of a type the decoders give, in a
// segment as large as the frame needs, is taken.
std::size_t frame_bytes(const Report& decoded, const ReadLimits& limits, std::uint64_t segment_bytes)
{
    const std::string size = std::to_string(decoded.cols) + " x " + std::to_string(decoded.rows);
    if (decoded.rows < 1 || decoded.cols < 1 || decoded.rows > limits.max_side || decoded.cols > limits.max_side ||
        static_cast<long long>(decoded.rows) * decoded.cols > limits.max_pixels)
        throw inconsistent("a frame of " + size + " pixels, outside the image's limits");
    const int depth = CV_MAT_DEPTH(decoded.type), channels = CV_MAT_CN(decoded.type);
    if ((decoded.type & ~CV_MAT_TYPE_MASK) != 0 || (depth != CV_8U && depth != CV_16U && depth != CV_32F) ||
        channels < 1 || channels > 4)
        throw inconsistent("a frame of type " + std::to_string(decoded.type) +
                           ", none of 1 to 4 channels of 8 or 16 bits or floats");
    const std::uint64_t sample = CV_ELEM_SIZE1(decoded.type);
    const std::uint64_t row = static_cast<std::uint64_t>(decoded.cols) * sample * static_cast<std::uint64_t>(channels);
    std::uint64_t bytes = 0;
    if (decoded.step < row || decoded.step % sample != 0 ||
        __builtin_mul_overflow(decoded.step, static_cast<std::uint64_t>(decoded.rows), &bytes) ||
        bytes > SIZE_MAX)
        throw inconsistent("rows " + std::to_string(decoded.step) + " bytes apart, for a frame of " + size +
                           " pixels of " + std::to_string(row) + " bytes a row");
    if (segment_bytes < bytes)
        throw inconsistent("its frame of " + std::to_string(bytes) +
                           " bytes is in a shared memory segment of " + std::to_string(segment_bytes) +
                           " bytes");
    return static_cast<std::size_t>(bytes);
}

// The frame a decoder reported, attached here: the decoder (a process a file may have taken over)
// says what it likes, and only a frame that holds up (frame_bytes), in a segment its own decoder
// made, is taken.
cv::Mat attach_frame(const Report& decoded, pid_t decoder, const ReadLimits& limits)
{
    shmid_ds segment{};
    if (decoded.frame < 0 || ::shmctl(decoded.frame, IPC_STAT, &segment) != 0)
        throw inconsistent("its frame is in no shared memory segment this program may read");
    if (segment.shm_cpid != decoder)
        throw inconsistent("its frame is in a shared memory segment another process made");
    // Its decoder's segment is marked for removal here, taken or refused, whatever the decoder did
    // (a decoder taken over may never mark it): it then lasts while a process holds it, no longer.
    const auto end_segment = [&] {
        return ::shmctl(decoded.frame, IPC_RMID, nullptr) == 0;
    };
    std::size_t bytes = 0;
    void* pixels = nullptr;
    try {
        bytes = frame_bytes(decoded, limits, segment.shm_segsz);
        pixels = ::shmat(decoded.frame, nullptr, 0);
        if (pixels == reinterpret_cast<void*>(-1))
            throw UnreadableImage("its frame could not be taken from its decoder: " + system_reason());
    } catch (...) {
        end_segment();
        throw;
    }
    if (!end_segment()) {
        const std::string reason = system_reason();
        ::shmdt(pixels);
        throw UnreadableImage("its frame's shared memory segment could not be marked for removal: " + reason);
    }
    return shared_frames().image(decoded.rows, decoded.cols, decoded.type,
                                 static_cast<std::size_t>(decoded.step), pixels, bytes);
}

// The next record on `channel` (`flags` for recv), or false once it has ended (or holds none,
// MSG_DONTWAIT): a message of another size is none a decoding process sends.
bool receive_record(int channel, Report& report, int flags)
{
    ssize_t got = -1;
    while ((got = ::recv(channel, &report, sizeof report, flags | MSG_TRUNC)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return false;
    if (got != static_cast<ssize_t>(sizeof report))
        throw inconsistent("a record of " + std::to_string(got) + " bytes, not " + std::to_string(sizeof report));
    return true;
}

// The text of a record's reason, however it came: within its field, printable.
std::string reason_of(const Report& report)
{
    return printable_text(std::string_view(report.why, ::strnlen(report.why, sizeof report.why)));
}

}  // namespace

void decode_with_stand_in(StandInDecode decode)
{
    stand_in = decode;
}

void start_image_decoding_service()
{
    Service& running = service();
    const std::lock_guard lock(running.mutex);
    if (running.reader == ::getpid() && !service_ended_locked(running, false)) return;
    try {
        restart_service_locked(running);
    } catch (const UnreadableImage&) {
        // Said at the first read, which starts it then or says why it cannot.
    }
}

cv::Mat decode_image_in_child(int file_descriptor, const ReadLimits& limits)
{
    Request request;
    request.limits = limits;

    // The decoder's channel and the watcher's: our ends, and theirs, passed with the request.
    BrellixCore::platform::unique_fd from_decoder, from_watcher;
    {
        BrellixCore::platform::unique_fd decoders, watchers;
        for (auto [ours, theirs] : {std::pair{&from_decoder, &decoders}, std::pair{&from_watcher, &watchers}}) {
            int ends[2] = {-1, -1};
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
                throw UnreadableImage("no process could be set up to decode it: " + system_reason());
            *ours = BrellixCore::platform::unique_fd(ends[0]);
            *theirs = BrellixCore::platform::unique_fd(ends[1]);
        }
        const int control = service_socket();
        int passed[passed_count] = {};
        passed[passed_file] = file_descriptor;
        passed[passed_decoders_channel] = decoders.get();
        passed[passed_watchers_channel] = watchers.get();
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
        if (sent != static_cast<ssize_t>(sizeof request)) {
            const std::string reason = system_reason();
            if (const std::optional<std::string> ending = service_ending())
                throw UnreadableImage("its decoding service ended (" + *ending + ") before it was asked to decode it");
            throw UnreadableImage("the decoding service could not be asked to decode it: " + reason);
        }
    }

    // The records: on the watcher's channel its `started` first and its `ended` last, on the
    // decoder's only the decoder's own (a decoder taken over by its file can write nothing else).
    // A record that holds what no decoder gives, or comes on the wrong channel, ends the read at
    // once (the watcher then ends the decoder), and every frame attached is detached with its image.
    const long max_cpu_seconds = cpu_bound(limits, static_cast<double>(limits.max_pixels)) + 1;
    Report last, bounds, ended;
    bounds.memory_bytes = limits.decode_memory_margin;
    bounds.cpu_seconds = cpu_bound(limits, 0);
    last.kind = Report::refused;
    bool has_ended = false, decoded = false, decoder_channel_open = true;
    pid_t decoder = -1;
    cv::Mat image;
    const auto take_decoders_record = [&](const Report& report) {
        switch (report.kind) {
            case Report::declared:
                if (report.memory_is_callers > 1 || report.cpu_is_callers > 1 || report.cpu_seconds < 0 ||
                    report.cpu_seconds > max_cpu_seconds)
                    throw inconsistent("bounds of " + std::to_string(report.cpu_seconds) +
                                       " s of CPU time, outside those of its largest image, or flags neither 0 nor 1");
                bounds = report;
                break;
            case Report::decoded:
                if (decoded) throw inconsistent("a second frame");
                decoded = true;
                last = report;
                image = attach_frame(report, decoder, limits);
                {
                    const char attached = 1;
                    ::send(from_decoder.get(), &attached, 1, MSG_NOSIGNAL);
                }
                break;
            case Report::refused:
            case Report::out_of_memory:
                last = report;
                break;
            default:
                throw inconsistent("a record of kind " + std::to_string(report.kind) + ", none its decoder sends");
        }
    };
    for (;;) {
        // The decoder's channel is listened to once its watcher has told who it is (it runs only then).
        pollfd channels[2] = {{from_watcher.get(), POLLIN, 0},
                              {decoder > 0 && decoder_channel_open ? from_decoder.get() : -1, POLLIN, 0}};
        if (::poll(channels, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw UnreadableImage("its decode could not be waited for: " + system_reason());
        }
        if (channels[0].revents != 0) {
            Report report;
            if (!receive_record(from_watcher.get(), report, 0)) break;
            if (report.kind == Report::ended) {
                ended = report;
                has_ended = true;
                break;
            }
            if (report.kind != Report::started || decoder > 0 || report.decoder <= 0)
                throw inconsistent("its watcher's record of kind " + std::to_string(report.kind) + " out of turn");
            decoder = report.decoder;
        } else if (channels[1].revents != 0) {
            Report report;
            if (receive_record(from_decoder.get(), report, 0))
                take_decoders_record(report);
            else
                decoder_channel_open = false;
        }
    }
    // The decoder has ended: what it sent before is all on its channel, taken as it came.
    for (Report report; has_ended && decoder_channel_open &&
                        receive_record(from_decoder.get(), report, MSG_DONTWAIT);)
        take_decoders_record(report);

    if (!has_ended) {
        if (const std::optional<std::string> ending = service_ending())
            throw UnreadableImage("its decoding service ended (" + *ending + ") before the decode did");
        throw UnreadableImage("its decode's watcher ended before it told how the decode ended");
    }
    if (ended.why[0] != '\0') throw UnreadableImage(reason_of(ended));
    const int status = ended.status;
    if (ended.timed_out != 0)
        throw UnreadableImage(decoded ? "this program did not take its decoded frame within " +
                                            std::to_string(deadline_seconds(limits)) + " s of its decode's running"
                                      : "its decoder did not finish within " + std::to_string(deadline_seconds(limits)) +
                                            " s of running");
    // SIGXCPU at the soft CPU limit, SIGKILL at the hard one, which is the soft one once the
    // header is read. The CPU time wait4 tells is sampled in ticks, and falls short of what the
    // kernel checked the limit against by up to some 5 % (seen under load).
    if (WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU ||
         (WTERMSIG(status) == SIGKILL && ended.cpu_spent >= 0.9 * static_cast<double>(bounds.cpu_seconds))))
        throw UnreadableImage("decoding it needs more than the " + std::to_string(bounds.cpu_seconds) +
                              (bounds.cpu_is_callers != 0 ? " s of CPU time this program's own limit allows (ulimit -t)"
                                                          : " s of CPU time its image may take"));
    if (last.kind == Report::out_of_memory) {
        const std::string why = reason_of(last);
        throw UnreadableImage(
            "decoding it needs more than the " + megabytes(bounds.memory_bytes) +
            (bounds.memory_is_callers != 0 ? " of address space this program's own limit allows (ulimit -v)"
                                           : " of memory its image may take") +
            (why.empty() ? std::string() : " (" + why + ")"));
    }
    if (WIFSIGNALED(status))
        throw UnreadableImage("its decoder ended with signal " + std::to_string(WTERMSIG(status)) +
                              " within its bounds of " + megabytes(bounds.memory_bytes) + " of memory and " +
                              std::to_string(bounds.cpu_seconds) + " s of CPU time");
    if (last.kind == Report::refused) {
        const std::string why = reason_of(last);
        throw UnreadableImage(why.empty() ? "its decoder failed" : why);
    }
    if (image.empty()) throw UnreadableImage("its decoder handed back no frame");
    return image;
}

}  // namespace ofxhost
