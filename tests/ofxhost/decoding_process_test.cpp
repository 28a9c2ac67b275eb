// The decoding process at its boundaries: what its decoder reports is checked before it is used (a
// decoder taken over by a file may send anything, but never its watcher's records) and the segment
// of its frame is ended whatever the decoder did; the decoder runs with bounds it cannot raise,
// without a way to gain privileges, holding no capability and no other channel; a stopped job's
// time is not counted against its deadline, the service's and the watcher's own failures are told
// as such, and a crash at the memory bound is said as that bound. Most decodes here are stand-ins
// (decode_with_stand_in) that act as a decoder gone wrong would, each in a test child whose first
// read starts its own service.
#include <gtest/gtest.h>
#include <test_support/child_process.h>
#include <test_support/image_samples.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <platform/file.h>

#include <ofxhost/decoding_service.h>

#include "decode_in_child.h"
#include "decoding_process.h"

namespace {

namespace fs = std::filesystem;
using ofxhost::DecoderReport;

using test_support::decode_or_refusal;

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string read_text(const fs::path& path)
{
    std::ifstream stream(path);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// The shared memory segments this process has attached.
int attached_segments()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find("SYSV") != std::string::npos;
    return count;
}

// ---- the lies ----

// A lie told in place of a 4 x 3 BGR frame of 8 bits in a segment the decoder made.
struct Lie {
    const char* what;
    void (*tell)(DecoderReport& report);
};

const Lie lies[] = {
    {"no rows", [](DecoderReport& r) { r.rows = 0; }},
    {"negative rows", [](DecoderReport& r) { r.rows = -2; }},
    {"negative columns", [](DecoderReport& r) { r.cols = -4; }},
    {"rows beyond the side", [](DecoderReport& r) { r.rows = INT_MAX; }},
    {"pixels beyond the limit", [](DecoderReport& r) { r.rows = r.cols = 2000; }},
    {"a depth no decoder gives", [](DecoderReport& r) { r.type = CV_64FC3; }},
    {"signed samples", [](DecoderReport& r) { r.type = CV_8SC3; }},
    {"5 channels", [](DecoderReport& r) { r.type = CV_8UC(5); }},
    {"a negative type", [](DecoderReport& r) { r.type = -1; }},
    {"a type beyond any", [](DecoderReport& r) { r.type = 1 << 20; }},
    {"rows closer than a row", [](DecoderReport& r) { r.step = 11; }},
    {"a step no multiple of the sample", [](DecoderReport& r) { r.type = CV_16UC1, r.cols = 2, r.step = 5; }},
    {"a size that wraps to nothing", [](DecoderReport& r) { r.rows = 2, r.step = std::uint64_t{1} << 63; }},
    {"a size that wraps to a little", [](DecoderReport& r) { r.rows = 3, r.step = (std::uint64_t{1} << 63) + 4; }},
    {"a frame in no segment", [](DecoderReport& r) { r.frame = -1; }},
    {"a frame in a segment not there", [](DecoderReport& r) { r.frame = INT_MAX; }},
    {"a segment too small", [](DecoderReport& r) { r.rows = 300, r.cols = 400, r.step = 1200; }},
    {"a foreign segment", [](DecoderReport& r) { r.frame = -2; }},  // -2: the test's, told in the file
    {"a record of no kind", [](DecoderReport& r) { r.kind = 99; }},
    {"a second record of its watcher", [](DecoderReport& r) { r.kind = DecoderReport::started; }},
    // The watcher's records, forged: a decoder can only tell them on its own channel.
    {"a watcher's start of another process", [](DecoderReport& r) { r.kind = DecoderReport::started, r.decoder = 1; }},
    {"a watcher's ending of status 0", [](DecoderReport& r) { r = {}, r.kind = DecoderReport::ended; }},
    {"a watcher's ending past the deadline", [](DecoderReport& r) { r = {}, r.kind = DecoderReport::ended, r.timed_out = 1; }},
    {"a watcher's ending at the CPU bound", [](DecoderReport& r) { r = {}, r.kind = DecoderReport::ended, r.status = SIGXCPU; }},
    {"a watcher's ending with a reason", [](DecoderReport& r) { r = {}, r.kind = DecoderReport::ended, r.why[0] = 'x'; }},
    {"bounds of negative CPU time", [](DecoderReport& r) { r.kind = DecoderReport::declared, r.cpu_seconds = -1; }},
    {"bounds of a flag neither 0 nor 1", [](DecoderReport& r) { r.kind = DecoderReport::declared, r.cpu_is_callers = 7; }},
};
constexpr int kCases = sizeof lies / sizeof lies[0];

// Decodes a true frame, then tells the lie its file names ("LIE SEGMENT": the lie's number and a
// segment of another process).
cv::Mat report_a_lie(const ofxhost::ImageBytes& bytes, const ofxhost::ReadLimits&, ofxhost::FrameStore& frames,
                     int report_socket)
{
    char text[64] = {};
    bytes.read(0, text, std::min<std::uint64_t>(bytes.size(), sizeof text - 1));
    int lie = 0, foreign = -1;
    std::sscanf(text, "%d %d", &lie, &foreign);
    frames.declare(36, 12);
    const cv::Mat frame = frames.frame(cv::Size(4, 3), CV_8UC3);
    DecoderReport report;
    report.kind = DecoderReport::decoded;
    report.rows = frame.rows;
    report.cols = frame.cols;
    report.type = frame.type();
    report.step = frame.step[0];
    shm_info info{};  // the segment its frame is in: the one this process made
    const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    for (int index = 0; index <= highest; ++index) {
        shmid_ds segment{};
        const int id = ::shmctl(index, SHM_STAT, &segment);
        if (id >= 0 && segment.shm_cpid == ::getpid()) report.frame = id;
    }
    lies[lie].tell(report);
    if (report.frame == -2) report.frame = foreign;
    ::send(report_socket, &report, sizeof report, MSG_NOSIGNAL);
    char byte = 0;
    while (::recv(report_socket, &byte, 1, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// A refusal whose reason is as long as its record holds and not printable.
cv::Mat refuse_in_escapes(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&, ofxhost::FrameStore&,
                          int report_socket)
{
    DecoderReport report;
    report.kind = DecoderReport::refused;
    std::memset(report.why, '\x1b', sizeof report.why);  // no terminating zero
    std::memcpy(report.why, "\x1b[2J\r\n", 6);
    ::send(report_socket, &report, sizeof report, MSG_NOSIGNAL);
    ::_exit(0);
}

TEST(DecodingProcessTest, RefusesEveryLieOfItsDecodersReportLeavingNothingAttached)
{
    const test_support::temp_folder folder{"ofxhost-decoding-lies"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ofxhost::decode_with_stand_in(report_a_lie);
            ofxhost::ReadLimits limits;
            limits.max_side = 100000;
            limits.max_pixels = 1000000;
            // A segment of this process (another than any decoder), large enough for any frame here.
            const int foreign = ::shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600);
            ASSERT_GE(foreign, 0);
            const fs::path orders = folder.path() / "orders";
            for (int lie = 0; lie < kCases; ++lie) {
                write_text(orders, std::to_string(lie) + " " + std::to_string(foreign));
                const std::string refusal = decode_or_refusal(orders, limits);
                EXPECT_NE(refusal.find("its decoder's report is inconsistent: "), std::string::npos)
                    << lies[lie].what << ": " << (refusal.empty() ? "read" : refusal);
            }
            ::shmctl(foreign, IPC_RMID, nullptr);
            EXPECT_EQ(attached_segments(), 0);
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(end.passed()) << end.describe();

    const test_support::child_end escapes = test_support::run_in_child(
        [&] {
            ofxhost::decode_with_stand_in(refuse_in_escapes);
            const fs::path any = folder.path() / "any";
            write_text(any, "0");
            const std::string refusal = decode_or_refusal(any);
            EXPECT_FALSE(refusal.empty());
            EXPECT_LE(refusal.size(), 200u) << refusal;
            for (const char c : refusal) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "character " << int(c);
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(escapes.passed()) << escapes.describe();
}

// ---- a decoder held at work, for the tests to look at ----

// Where a held decode tells its process (a FIFO the test reads) and waits to go on (a FIFO the test
// writes): set before the child's service is started, which copies them.
char told_path[512], go_on_path[512];

// Declares a frame of 4 x 3, tells its process, waits to be told to go on, and gives the frame.
cv::Mat held_decode(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&, ofxhost::FrameStore& frames, int)
{
    frames.declare(36, 12);
    const std::string pid = std::to_string(::getpid()) + "\n";
    const int told = ::open(told_path, O_WRONLY | O_CLOEXEC);
    (void)!::write(told, pid.data(), pid.size());
    ::close(told);
    const int go_on = ::open(go_on_path, O_RDONLY | O_CLOEXEC);
    char byte = 0;
    while (::read(go_on, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go_on);
    cv::Mat frame = frames.frame(cv::Size(4, 3), CV_8UC3);
    frame.setTo(cv::Scalar(1, 2, 3));
    return frame;
}

// A decode held in a thread of the test child: the decoder's process once it is held, then let go.
class HeldDecode {
public:
    explicit HeldDecode(const fs::path& folder, const ofxhost::ReadLimits& limits = {}) : folder_(folder)
    {
        // The same for every decode of the child: its service has the paths it was started with.
        std::snprintf(told_path, sizeof told_path, "%s", (folder / "told").c_str());
        std::snprintf(go_on_path, sizeof go_on_path, "%s", (folder / "go-on").c_str());
        ::mkfifo(told_path, 0600);
        ::mkfifo(go_on_path, 0600);
        // Open at once, whether the decoder reads it or not (what a decoder gone leaves in it goes
        // when this is closed).
        go_on_ = ::open(go_on_path, O_RDWR | O_CLOEXEC);
        write_text(folder / "any", "0");
        ofxhost::decode_with_stand_in(held_decode);
        // The service is started here, while the child runs one thread.
        ofxhost::start_image_decoding_service();
        // Open for reading and writing, so that neither the decoder's open nor the read's own
        // waits: a read refused before its decoder told says -1 in its place.
        const int told = ::open(told_path, O_RDWR | O_CLOEXEC);
        reading_ = std::thread([this, limits] {
            refusal_ = decode_or_refusal(folder_ / "any", limits, &frame_);
            const int untold = ::open(told_path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (untold >= 0) (void)!::write(untold, "-1\n", 3);
            ::close(untold);
        });
        std::string line;
        for (char c = 0; ::read(told, &c, 1) == 1 && c != '\n';) line += c;
        ::close(told);
        decoder_ = std::atoi(line.c_str());
    }
    ~HeldDecode() { finish(); }
    HeldDecode(const HeldDecode&) = delete;
    HeldDecode& operator=(const HeldDecode&) = delete;

    pid_t decoder() const { return decoder_; }
    // Lets the decoder go on (where it still runs) and waits for the read: "" or why it was refused.
    std::string finish()
    {
        if (!reading_.joinable()) return refusal_;
        (void)!::write(go_on_, "g", 1);
        reading_.join();
        ::close(go_on_);
        return refusal_;
    }
    const cv::Mat& frame() const { return frame_; }

private:
    fs::path folder_;
    std::thread reading_;
    std::string refusal_;
    cv::Mat frame_;
    pid_t decoder_ = -1;
    int go_on_ = -1;
};

// The line of /proc/PID/FILE that starts with `label`.
std::string proc_line(pid_t pid, const std::string& file, const std::string& label)
{
    std::ifstream stream("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(label, 0) == 0) return line;
    return {};
}

// The parent of process `pid`.
pid_t parent_of(pid_t pid)
{
    const std::string line = proc_line(pid, "status", "PPid:");
    return line.empty() ? -1 : std::atoi(line.c_str() + 5);
}

// The sockets process `pid` holds.
int sockets_held(pid_t pid)
{
    int sockets = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        sockets += fs::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0;
    return sockets;
}

// True when this process may drop capabilities from its bounding set (it holds CAP_SETPCAP).
bool may_drop_bounding_set()
{
    const std::string held = proc_line(::getpid(), "status", "CapEff:");
    return !held.empty() && (std::stoull(held.substr(7), nullptr, 16) >> CAP_SETPCAP & 1) != 0;
}

// Once its header is read, the decoder holds its bounds for good (the hard limits of its address
// space and CPU time are its soft ones), can gain no privileges, holds no capability (run as root,
// it gives up root's; its bounding set too where it may), and holds no socket but its own channel
// (never its watcher's, nor the service's, nor another decode's).
TEST(DecodingProcessTest, ADecoderCannotRaiseItsBoundsNorGainPrivilegesNorReachAnotherChannel)
{
    const test_support::temp_folder folder{"ofxhost-decoding-bounds"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            HeldDecode held(folder.path());
            ASSERT_GT(held.decoder(), 0);
            EXPECT_EQ(sockets_held(held.decoder()), 1);
            EXPECT_EQ(proc_line(held.decoder(), "status", "NoNewPrivs:"), "NoNewPrivs:\t1");
            for (const std::string set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"})
                EXPECT_EQ(proc_line(held.decoder(), "status", set), set + "\t0000000000000000");
            if (may_drop_bounding_set()) {
                EXPECT_EQ(proc_line(held.decoder(), "status", "CapBnd:"), "CapBnd:\t0000000000000000");
            }
            for (const std::string limit : {"Max cpu time", "Max address space"}) {
                std::istringstream line(proc_line(held.decoder(), "limits", limit).substr(26));
                std::string soft, hard;
                line >> soft >> hard;
                EXPECT_EQ(soft, hard) << limit;
#if !defined(__SANITIZE_ADDRESS__)
                EXPECT_NE(soft, "unlimited") << limit;  // sanitizers bound the heap instead
#endif
            }
            EXPECT_EQ(held.finish(), "");
            EXPECT_EQ(held.frame().at<cv::Vec3b>(2, 3), cv::Vec3b(1, 2, 3));
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// The deadline counts the time the decoder and its reader run: a decoder stopped for longer than the
// whole deadline reads once it is continued; one held running past it is ended, named so.
TEST(DecodingProcessTest, TheDeadlineCountsNoTimeStopped)
{
    ofxhost::ReadLimits short_deadline;  // 4 s (13 s in sanitizer builds): 3 x 1 s of CPU time, 1 s of waiting
    short_deadline.decode_cpu_seconds = 1;
    short_deadline.decode_cpu_seconds_per_megapixel = 0;
    short_deadline.decode_wait_seconds = 1;
#ifdef __SANITIZE_ADDRESS__
    const auto deadline = std::chrono::seconds(13);
#else
    const auto deadline = std::chrono::seconds(4);
#endif
    const test_support::temp_folder folder{"ofxhost-decoding-deadline"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            {
                HeldDecode held(folder.path(), short_deadline);
                ASSERT_GT(held.decoder(), 0);
                ::kill(held.decoder(), SIGSTOP);
                std::this_thread::sleep_for(deadline + std::chrono::seconds(2));
                ::kill(held.decoder(), SIGCONT);
                EXPECT_EQ(held.finish(), "");
            }
            HeldDecode held(folder.path(), short_deadline);
            std::this_thread::sleep_for(deadline + std::chrono::seconds(2));
            EXPECT_EQ(held.finish(), "its decoder did not finish within " +
                                         std::to_string(deadline.count()) + " s of running");
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// Waits until process `pid` has ended (ended with its parent, say), at most 10 s.
void wait_until_gone(pid_t pid)
{
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string state = proc_line(pid, "status", "State:");
        if (state.empty() || state.find("zombie") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The service's and the watcher's own ends are told as such, and a service that ended is started
// again for the next read.
TEST(DecodingProcessTest, SaysAWatcherOrServiceThatEndedAndStartsTheServiceAgain)
{
    const test_support::temp_folder folder{"ofxhost-decoding-ends"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            {
                HeldDecode held(folder.path());
                ASSERT_GT(held.decoder(), 0);
                ::kill(parent_of(held.decoder()), SIGKILL);  // its watcher
                wait_until_gone(held.decoder());
                EXPECT_EQ(held.finish(), "its decode's watcher ended (signal 9) before it told how the decode ended");
            }
            {
                HeldDecode held(folder.path());
                ASSERT_GT(held.decoder(), 0);
                ::kill(parent_of(parent_of(held.decoder())), SIGKILL);  // its service
                wait_until_gone(held.decoder());
                EXPECT_EQ(held.finish(), "its decoding service ended (signal 9) before the decode did");
            }
            HeldDecode held(folder.path());
            EXPECT_EQ(held.finish(), "");
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// Refuses with its reader stopped, and ends: a process it leaves behind lets the reader go on once
// the watcher has told the ending too, so that the reader finds both channels ready at once.
cv::Mat refuse_while_the_reader_is_stopped(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&,
                                           ofxhost::FrameStore&, int report_socket)
{
    const pid_t watcher = ::getppid();
    const pid_t reader = parent_of(parent_of(watcher));
    ::kill(reader, SIGSTOP);
    if (::fork() == 0) {
        ::close(report_socket);
        wait_until_gone(watcher);  // it ends once it has told how the decoder ended
        ::kill(reader, SIGCONT);
        ::_exit(0);
    }
    DecoderReport report;
    report.kind = DecoderReport::refused;
    std::strcpy(report.why, "the file's own reason");
    ::send(report_socket, &report, sizeof report, MSG_NOSIGNAL);
    ::_exit(0);
}

// What a decoder told before it ended is taken even where its watcher's ending is read first.
TEST(DecodingProcessTest, TakesWhatADecoderToldBeforeItsEndingWhicheverIsReadFirst)
{
    const test_support::temp_folder folder{"ofxhost-decoding-order"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ofxhost::decode_with_stand_in(refuse_while_the_reader_is_stopped);
            write_text(folder.path() / "any", "0");
            EXPECT_EQ(decode_or_refusal(folder.path() / "any"), "the file's own reason");
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// ---- segments the decoder never marked for removal ----

// Where a forged decoder tells its process and the segment it made: set before the child's service
// is started.
char segment_path[512];

// Makes a segment of its own for a 4 x 3 BGR frame of 8 bits, never marked for removal, and reports
// the frame in it (or, as its file says, a frame larger than the segment), then ends at once,
// without waiting for the reader.
cv::Mat report_an_unmarked_segment(const ofxhost::ImageBytes& bytes, const ofxhost::ReadLimits&,
                                   ofxhost::FrameStore& frames, int report_socket)
{
    char order = '0';
    bytes.read(0, &order, 1);
    frames.declare(36, 12);
    const int segment = ::shmget(IPC_PRIVATE, 36, IPC_CREAT | 0600);
    void* const pixels = ::shmat(segment, nullptr, 0);
    if (pixels != reinterpret_cast<void*>(-1)) std::memset(pixels, 7, 36);
    write_text(segment_path, std::to_string(::getpid()) + " " + std::to_string(segment));
    DecoderReport report;
    report.kind = DecoderReport::decoded;
    report.rows = order == '1' ? 30 : 3;
    report.cols = 4;
    report.type = CV_8UC3;
    report.step = 12;
    report.frame = segment;
    ::send(report_socket, &report, sizeof report, MSG_NOSIGNAL);
    ::_exit(0);
}

// The reader marks the segment of its decoder's frame for removal itself, whether it takes the
// frame or refuses it: no segment a decoder left unmarked outlives the read (and the decoder, which
// a refusal does not wait for).
TEST(DecodingProcessTest, EndsTheSegmentOfItsDecodersFrameWhateverTheDecoderDid)
{
    const test_support::temp_folder folder{"ofxhost-decoding-segments"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            std::snprintf(segment_path, sizeof segment_path, "%s", (folder.path() / "segment").c_str());
            ofxhost::decode_with_stand_in(report_an_unmarked_segment);
            const struct {
                const char* what;
                char order;
                bool taken;
            } forgeries[] = {{"a true frame", '0', true}, {"a frame larger than its segment", '1', false}};
            for (const auto& forgery : forgeries) {
                write_text(folder.path() / "orders", std::string(1, forgery.order));
                cv::Mat frame;
                const std::string refusal = decode_or_refusal(folder.path() / "orders", {}, &frame);
                EXPECT_EQ(refusal.empty(), forgery.taken) << forgery.what << ": " << refusal;
                int decoder = -1, segment = -1;
                std::istringstream(read_text(folder.path() / "segment")) >> decoder >> segment;
                ASSERT_GT(decoder, 0) << forgery.what;
                shmid_ds held{};
                if (forgery.taken) {
                    EXPECT_EQ(frame.at<cv::Vec3b>(2, 3), cv::Vec3b(7, 7, 7)) << forgery.what;
                    ASSERT_EQ(::shmctl(segment, IPC_STAT, &held), 0) << forgery.what;
                    EXPECT_NE(held.shm_perm.mode & SHM_DEST, 0u)
                        << forgery.what << ": not marked for removal";
                }
                frame.release();
                wait_until_gone(decoder);
                EXPECT_NE(::shmctl(segment, IPC_STAT, &held), 0)
                    << forgery.what << ": its segment outlived the read";
                ::shmctl(segment, IPC_RMID, nullptr);
            }
            EXPECT_EQ(attached_segments(), 0);
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// ---- a decoder that crashes at its memory bound ----

void* volatile kept[4096];

// Allocates past its bound (a 32 MiB margin), as a library does that then crashes on the failed
// allocation.
cv::Mat crash_past_the_memory_bound(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&,
                                    ofxhost::FrameStore& frames, int)
{
    frames.declare(36, 12);
    for (void* volatile& block : kept) {
        void* const allocated = std::malloc(16 << 20);
        block = allocated;
        if (allocated == nullptr) break;
    }
    ::raise(SIGSEGV);
    return {};
}

TEST(DecodingProcessTest, SaysACrashAtTheMemoryBoundAsThatBound)
{
    const test_support::temp_folder folder{"ofxhost-decoding-crash"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ofxhost::decode_with_stand_in(crash_past_the_memory_bound);
            ofxhost::ReadLimits little_memory;
            little_memory.decode_memory_margin = std::uint64_t{32} << 20;
            write_text(folder.path() / "any", "0");
            const std::string refusal = decode_or_refusal(folder.path() / "any", little_memory);
            EXPECT_EQ(refusal.rfind("decoding it needs more than the ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(" of memory its image may take"), std::string::npos) << refusal;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// ---- a caller that ignored SIGCHLD ----

cv::Mat end_by_segfault(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&, ofxhost::FrameStore& frames, int)
{
    frames.declare(36, 12);
    ::raise(SIGSEGV);
    return {};
}

cv::Mat end_by_sigkill(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&, ofxhost::FrameStore& frames, int)
{
    frames.declare(36, 12);
    ::raise(SIGKILL);
    return {};
}

cv::Mat spin(const ofxhost::ImageBytes&, const ofxhost::ReadLimits&, ofxhost::FrameStore& frames, int)
{
    frames.declare(36, 12);
    static volatile bool stop = false;
    while (!stop) {
    }
    return {};
}

// A program started with SIGCHLD ignored (a caller's setting passed on through exec, under which
// the kernel reaps children unwaited) still learns how each decoder ended: a crash or a kill names
// its signal, and the CPU bound is named as such.
TEST(DecodingProcessTest, NamesHowADecoderEndedWhateverTheCallerIgnored)
{
    // The refusal's start and end (the CPU bound is scaled in sanitizer builds).
    struct ending {
        ofxhost::StandInDecode decoder;
        std::string refusal_start, refusal_end;
    };
    const ending endings[] = {
        {end_by_segfault, "its decoder ended with signal " + std::to_string(SIGSEGV) + " within its bounds", " s of CPU time"},
        {end_by_sigkill, "its decoder ended with signal " + std::to_string(SIGKILL) + " within its bounds", " s of CPU time"},
        {spin, "decoding it needs more than the ", " s of CPU time its image may take"},
    };
    const test_support::temp_folder folder{"ofxhost-decoding-sigchld"};
    write_text(folder.path() / "any", "0");
    for (const ending& each : endings) {
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                ::signal(SIGCHLD, SIG_IGN);
                ofxhost::decode_with_stand_in(each.decoder);
                ofxhost::ReadLimits one_second;
                one_second.decode_cpu_seconds = 1;
                one_second.decode_cpu_seconds_per_megapixel = 0;
                const std::string refusal = decode_or_refusal(folder.path() / "any", one_second);
                EXPECT_TRUE(refusal.starts_with(each.refusal_start) && refusal.ends_with(each.refusal_end)) << refusal;
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(end.passed()) << each.refusal_start << ": " << end.describe();
    }
}

// ---- the user's limit on processes ----

// Under a limit on its user's processes (ulimit -u) that leaves room for none, one or two more
// processes, a read says which could not be started (run as a user of no other process, which
// only root can become).
TEST(DecodingProcessTest, SaysWhichProcessTheUsersProcessLimitLeftUnstarted)
{
    const test_support::temp_folder folder{"ofxhost-decoding-processes"};
    const fs::path image = folder.path() / "grey.png";
    cv::imwrite(image.string(), cv::Mat(8, 8, CV_8UC1, cv::Scalar(7)));
    const std::string not_started = "no process could be started to decode it: " + std::string(std::strerror(EAGAIN));
    const std::pair<rlim_t, std::string> cases[] = {
        {1, "no decoding service could be started: " + std::string(std::strerror(EAGAIN))},
        {2, not_started},  // its watcher
        {3, not_started},  // its decoder
        {4, ""},
    };
    for (const auto& [processes, refusal] : cases) {
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                if (::geteuid() != 0) GTEST_SKIP() << "only root can become a user of no other process";
                const uid_t alone = 0x7fff0000 + static_cast<uid_t>(::getpid() & 0xffff);
                // The hard limit left as it is, so that the child's own checks at its end (a
                // sanitizer's thread) can start what they need again.
                rlimit before{};
                ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &before), 0);
                const rlimit limit{processes, before.rlim_max};
                ASSERT_EQ(::chown(folder.path().c_str(), alone, alone), 0);
                ASSERT_EQ(::chown(image.c_str(), alone, alone), 0);
                ASSERT_EQ(::setgroups(0, nullptr), 0);
                ASSERT_EQ(::setgid(alone), 0);
                ASSERT_EQ(::setuid(alone), 0);
                ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
                EXPECT_EQ(decode_or_refusal(image), refusal) << processes << " processes";
                ::setrlimit(RLIMIT_NPROC, &before);
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(end.passed() || end.skipped()) << end.describe();
    }
}

// ---- signals a shell sends ----

// Runs the contact sheet of `images` into `sheet` in a process group of its own, started with
// `ignored` ignored (0: none), its group sent `ignored` every 20 ms while it runs: its exit code.
int contact_sheet_signalled(const fs::path& sheet, const std::vector<fs::path>& images, int ignored)
{
    std::vector<std::string> arguments{CONTACTSHEET_PROGRAM, sheet.string(), "3"};
    for (const fs::path& image : images) arguments.push_back(image.string() + "=" + image.stem().string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int started[2];  // ends when the program has started (at its exec), its signals set
    if (::pipe2(started, O_CLOEXEC) != 0) return -1;
    std::fflush(nullptr);
    const pid_t program = ::fork();
    if (program == 0) {
        ::setpgid(0, 0);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) ::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(program, program);
    ::close(started[1]);
    char byte = 0;
    while (::read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    int status = 0;
    pid_t waited = 0;
    for (int ticks = 0; (waited = ::waitpid(program, &status, WNOHANG)) == 0 && ticks < 3000; ++ticks) {
        if (ignored != 0) ::kill(-program, ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waited == 0) {
        ::kill(-program, SIGKILL);
        ::waitpid(program, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started under nohup (SIGHUP ignored) or as a script's background job (SIGINT ignored)
// reads on when its process group is sent that signal, and makes the sheet it makes undisturbed:
// its decoding processes keep the signal ignored.
TEST(DecodingProcessTest, AProgramStartedWithASignalIgnoredReadsOnWhenItsGroupIsSentIt)
{
    const test_support::temp_folder folder{"ofxhost-decoding-signals"};
    std::vector<fs::path> images;
    for (int i = 0; i < 6; ++i) {
        images.push_back(folder.path() / ("frame-" + std::to_string(i) + ".exr"));
        image_samples::write_exr(images.back(),
                                 {.width = 1024,
                                  .height = 768,
                                  .channels = image_samples::rgba_channels(image_samples::kHalf, false),
                                  .compression = image_samples::kZip});
    }
    const fs::path undisturbed = folder.path() / "undisturbed.png";
    ASSERT_EQ(contact_sheet_signalled(undisturbed, images, 0), 0);
    for (const int signal : {SIGHUP, SIGINT}) {
        const fs::path sheet = folder.path() / ("signal-" + std::to_string(signal) + ".png");
        EXPECT_EQ(contact_sheet_signalled(sheet, images, signal), 0) << "signal " << signal;
        std::ifstream made(sheet, std::ios::binary), expected(undisturbed, std::ios::binary);
        EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(made), {}, std::istreambuf_iterator<char>(expected)))
            << "signal " << signal;
    }
}

// ---- the system's shared memory limits ----

// A frame beyond the system's limit on a shared memory segment is refused naming it (in an IPC
// namespace of its own, where root sets the limit; skipped where it cannot be made).
TEST(DecodingProcessTest, NamesTheSystemsSharedMemoryLimit)
{
    const test_support::temp_folder folder{"ofxhost-decoding-shmmax"};
    const fs::path frame = folder.path() / "float-2048.exr";  // 64 MiB of float RGBA
    image_samples::write_exr(frame, {.width = 2048,
                                     .height = 2048,
                                     .channels = image_samples::rgba_channels(image_samples::kFloat, true),
                                     .compression = image_samples::kZip});
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            if (::unshare(CLONE_NEWIPC) != 0)
                GTEST_SKIP() << "no IPC namespace of its own can be made here: " << std::strerror(errno);
            std::ofstream("/proc/sys/kernel/shmmax") << (32 << 20) << "\n";
            EXPECT_EQ(decode_or_refusal(frame),
                      "its frame could not be set aside: the system's limit on one shared memory segment, "
                      "kernel.shmmax (32 MiB), is below this frame's 64 MiB");
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed() || end.skipped()) << end.describe();
}

}  // namespace
