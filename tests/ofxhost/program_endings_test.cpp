// Every way a caller may end or limit a program is a status of the table, with nothing left beside
// its output or in TMPDIR: a write past the caller's file-size limit (SIGXFSZ at its default, as in
// a shell) fails as a write naming the limit; SIGINT, SIGTERM, SIGHUP or SIGQUIT sent while the
// output's partial file exists, or at any moment of a run of many threads writing, removes what was
// in progress and ends the program by that signal (a shell shows 128 + the signal); a standard
// output closed at the start fails the run before anything is written, and one that fails later (a
// pipe its reader closed, a full disk) fails it once its outputs are written. The programs run as
// child processes, as a user's shell starts them.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_process.h>
#include <test_support/child_sanitizers.h>
#include <test_support/run_program.h>
#include <test_support/file_text.h>
#include <test_support/processes.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "probe_access.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// True once a partial file (".NAME.partial-...") is in `folder`, false when `child` ended first.
bool partial_file_appears(const fs::path& folder, pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : test_support::folder_entries(folder))
            if (name.find(".partial-") != std::string::npos) return true;
        siginfo_t ended{};  // looked at, left to be waited for
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// True when a partial file (".NAME.partial-...") is anywhere below `folder`.
bool partial_file_below(const fs::path& folder)
{
    std::error_code ignored;
    for (auto entry = fs::recursive_directory_iterator(folder, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (entry->path().filename().string().find(".partial-") != std::string::npos) return true;
    return false;
}

// How many whole files (no partial file) are below `folder`; files that go meanwhile are passed over.
int whole_files_below(const fs::path& folder)
{
    int count = 0;
    std::error_code ignored;
    for (auto entry = fs::recursive_directory_iterator(folder, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (entry->is_regular_file(ignored) &&
            entry->path().filename().string().find(".partial-") == std::string::npos)
            ++count;
    return count;
}

// This process's core-file limit set to 0 while it lives, so that the programs it starts leave no
// core file when SIGQUIT ends them (its default action dumps core where the limit allows one).
class no_core_files {
public:
    no_core_files()
    {
        ::getrlimit(RLIMIT_CORE, &before_);
        const rlimit none{0, before_.rlim_max};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~no_core_files() { ::setrlimit(RLIMIT_CORE, &before_); }
    no_core_files(const no_core_files&) = delete;
    no_core_files& operator=(const no_core_files&) = delete;

private:
    rlimit before_{};
};

// A run of a program writing `output` (an EXR file, in the run's folder) from the inputs written
// there first; its write is large enough to be caught with its partial file there, and passes
// `file_size_limit` bytes while its inputs' decoding stays within it.
struct program_run {
    const char* name;
    fs::path program;
    std::vector<std::string> arguments;
    std::string output;
    rlim_t file_size_limit;
};

class ProgramEndings : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(run_);
        fs::create_directory(temporary_);
        // Noise, so that the outputs do not compress to nothing.
        cv::Mat picture(512, 1024, CV_8UC4);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
        ASSERT_TRUE(cv::imwrite((run_ / "in.png").string(), picture));
        cv::Mat thumb(480, 240, CV_8UC3);
        cv::randu(thumb, cv::Scalar::all(0), cv::Scalar::all(256));
        ASSERT_TRUE(cv::imwrite((run_ / "thumb.png").string(), thumb));
        inputs_ = test_support::folder_entries(run_);
    }

    std::string in_run(const char* name) const { return (run_ / name).string(); }

    std::vector<program_run> runs() const
    {
        std::vector<std::string> sheet = {in_run("sheet.exr"), "8"};
        sheet.insert(sheet.end(), 8, in_run("thumb.png"));
        return {
            // The decoded input (2 MiB) fits in 3 MiB, the float output (8 MiB before compression) not.
            {"brellix-ofxhost",
             OFXHOST_PROGRAM,
             {"--bundle", probe::bundle(), "--in", in_run("in.png"), "--out", in_run("out.exr")},
             in_run("out.exr"),
             3 << 20},
            {"brellix-framegen",
             FRAMEGEN_PROGRAM,
             {in_run("chart.exr"), "2048", "2048"},
             in_run("chart.exr"),
             1024},
            {"brellix-contactsheet", CONTACTSHEET_PROGRAM, sheet, in_run("sheet.exr"), 1 << 20},
        };
    }

    // A small tree (31 files, about 0.1 s) the resource-tree generator makes in the run's folder.
    std::vector<std::string> small_tree_arguments() const
    {
        return {in_run("tree"), "--no-film-luts", "--no-view-luts", "--no-overlay-images", "--no-camera-packs"};
    }

    // How many files the small tree has, made once (and removed), so that the moments a test
    // interrupts it at are reached by its progress: once so many of its files are written.
    int small_tree_files() const
    {
        EXPECT_EQ(test_support::run_program(RESGEN_PROGRAM, small_tree_arguments(), errors_),
                  ofxhost::exit_status::rendered);
        const int files = whole_files_below(run_ / "tree");
        fs::remove_all(run_ / "tree");
        EXPECT_GT(files, 1);
        return files;
    }

    // What a run making the small tree had done when frozen to be signalled.
    struct frozen_run {
        bool ended = false;  // it had ended: it is not signalled
        int files = 0;       // the whole files of its tree
        bool under_timeout = false;
        pid_t program = 0;  // under `timeout`, the program it runs (0: not started yet)
    };

    // Waits until the run started as `child` has written `files` files of its tree (or ended), then
    // freezes it: `child` directly, or `timeout` and the program it runs, in the process group it
    // made, with `under_timeout`.
    frozen_run freeze_at(pid_t child, int files, bool under_timeout) const
    {
        while (whole_files_below(run_ / "tree") < files && !test_support::has_ended(child))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frozen_run frozen;
        frozen.under_timeout = under_timeout;
        frozen.ended = !test_support::freeze(child);
        if (!frozen.ended && under_timeout) {
            // `timeout` stopped first, so that the program it runs, once started, is in its group.
            ::kill(-child, SIGSTOP);
            const std::vector<pid_t> children = test_support::children_of(child);
            frozen.program = children.empty() ? 0 : children.front();
            frozen.ended = frozen.program != 0 && !test_support::all_threads_stopped(frozen.program);
            if (frozen.ended) {  // `timeout` is let go on to report how its program ended
                ::kill(-child, SIGCONT);
                test_support::thaw(child);
            }
        }
        frozen.files = whole_files_below(run_ / "tree");
        return frozen;
    }

    // Lets a run frozen by freeze_at go on, once its first signal is sent. `timeout` goes on alone
    // until it has relayed the signal to its program (or continued it), so that the program gets
    // the signal where it was frozen.
    static void thaw(pid_t child, const frozen_run& frozen, int first_signal)
    {
        test_support::thaw(child);
        if (!frozen.under_timeout) return;
        if (frozen.program == 0) {
            ::kill(-child, SIGCONT);
            return;
        }
        while (!test_support::signal_waits(frozen.program, first_signal) &&
               (test_support::process_state(frozen.program) == 'T' || test_support::process_state(frozen.program) == 't') &&
               !test_support::has_ended(child))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(-child, SIGCONT);
    }

    // Checks that a run making the small tree, interrupted or not, left nothing in progress, then
    // removes the tree.
    void expect_small_tree_run_left_nothing(const std::string& what) const
    {
        EXPECT_FALSE(partial_file_below(run_)) << what;
        std::error_code ignored;
        fs::remove_all(run_ / "tree", ignored);
        expect_nothing_left(what);
    }

    // Checks that the run's folder holds its inputs alone and TMPDIR nothing.
    void expect_nothing_left(const std::string& what) const
    {
        EXPECT_EQ(test_support::folder_entries(run_), inputs_) << what;
        EXPECT_EQ(test_support::folder_entries(temporary_), std::vector<std::string>{}) << what;
    }

    const test_support::temp_folder folder_{"program-endings"};
    const fs::path run_ = folder_.path() / "run";
    const fs::path temporary_ = folder_.path() / "tmp";
    const fs::path errors_ = folder_.path() / "errors.txt";
    const test_support::child_sanitizers sanitizers_;
    const test_support::scoped_environment tmpdir_{"TMPDIR", temporary_.string()};
    std::vector<std::string> inputs_;
};

// Past the file-size limit the write fails: status 1, the output and the limit named.
TEST_F(ProgramEndings, AWritePastTheFileSizeLimitFailsAsAWrite)
{
    for (const program_run& run : runs()) {
        SCOPED_TRACE(run.name);
        const pid_t child =
            test_support::start_program(run.program, run.arguments, errors_, {}, run.file_size_limit);
        ASSERT_GT(child, 0);
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
        const std::string errors = test_support::read_text(errors_);
        EXPECT_EQ(end.exit_code, ofxhost::exit_status::failed) << end.describe() << "\n" << errors;
        EXPECT_EQ(errors.substr(0, errors.find('\n')),
                  std::string(run.name) + ": cannot write image " + run.output +
                      ": File too large (beyond the writing process's file-size limit, ulimit -f, or the "
                      "file system's largest file)");
        expect_nothing_left("under a file-size limit");
    }
}

// A signal sent while the output's partial file exists removes it; the program ends by the signal.
TEST_F(ProgramEndings, AnInterruptedWriteLeavesNothing)
{
    const no_core_files no_cores;
    for (const program_run& run : runs()) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            const std::string what = std::string(run.name) + " sent " + strsignal(signal_number);
            SCOPED_TRACE(what);
            const pid_t child = test_support::start_program(run.program, run.arguments, errors_);
            ASSERT_GT(child, 0);
            const bool caught = partial_file_appears(run_, child);
            ::kill(child, signal_number);
            const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
            ASSERT_TRUE(caught) << end.describe() << "\n" << test_support::read_text(errors_);
            EXPECT_EQ(end.signal, signal_number) << end.describe() << "\n"
                                                 << test_support::read_text(errors_);
            expect_nothing_left(what);
        }
    }
}

// A program of several threads, each writing files, interrupted at any moment of its run (once it
// has written so many of its files, from none to all but one): nothing in progress is left,
// whatever each thread was doing (making its file, writing it, renaming it). The program is frozen
// to be signalled: one that had a file still to write then ends by the signal, however little it
// had left (a file it makes meanwhile, or its end, takes the signal its signal thread has not run
// for yet); one that had written every file may be past its end, and finish as rendered.
TEST_F(ProgramEndings, AnInterruptionAtAnyMomentLeavesNothingInProgress)
{
    const no_core_files no_cores;
    const int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    const int files = small_tree_files();
    int interrupted = 0;
    for (int run = 0; run < 100; ++run) {
        const int signal_number = interruptions[run % 4];
        const std::string what = "run " + std::to_string(run) + " sent " + strsignal(signal_number) +
                                 " once " + std::to_string(run % files) + " files were written";
        SCOPED_TRACE(what);
        const pid_t child = test_support::start_program(RESGEN_PROGRAM, small_tree_arguments(), errors_, "/dev/null");
        ASSERT_GT(child, 0);
        const frozen_run frozen = freeze_at(child, run % files, false);
        if (!frozen.ended) {
            ::kill(child, signal_number);
            test_support::thaw(child);
        }
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
        if (!frozen.ended && frozen.files < files) {
            ++interrupted;
            EXPECT_EQ(end.signal, signal_number) << end.describe() << "\n"
                                                 << test_support::read_text(errors_);
        } else if (end.signal != signal_number) {  // it had ended, or had written every file
            EXPECT_EQ(end.exit_code, ofxhost::exit_status::rendered) << end.describe() << "\n"
                                                                     << test_support::read_text(errors_);
        }
        expect_small_tree_run_left_nothing(what);
    }
    EXPECT_GE(interrupted, 25) << "the runs are to be interrupted, not to end first";
}

// The first of several interruptions owns the ending, as an impatient second ^C or `timeout` (which
// sends the signal to its child, then to its whole process group) gives them: two or three signals
// 0 to 5 ms apart, the same kind or mixed, or SIGINT sent to `timeout` running the program, at any
// moment of the run (once so many of its files are written). Nothing in progress is left and the
// program ends by the first signal (by one of them where they came together, before it took any;
// `timeout` by the signal its program ended by). The first is sent with the program frozen, where
// it was looked at; a program that had a file still to write then ends by a signal of the burst.
TEST_F(ProgramEndings, TheFirstOfSeveralInterruptionsOwnsTheEnding)
{
    const no_core_files no_cores;
    const std::vector<std::vector<int>> bursts = {
        {SIGINT, SIGINT}, {SIGHUP, SIGHUP}, {SIGINT, SIGTERM}, {SIGQUIT, SIGINT, SIGHUP}, {SIGTERM, SIGTERM, SIGTERM},
    };
    const int files = small_tree_files();
    std::srand(20261216);
    int interrupted = 0;
    for (int run = 0; run < 100; ++run) {
        // Every third run is `timeout` sent SIGINT; the others a burst sent to the program.
        const bool under_timeout = run % 3 == 2;
        const std::vector<int> burst = under_timeout ? std::vector<int>{SIGINT} : bursts[run % bursts.size()];
        const std::string what = "run " + std::to_string(run) + (under_timeout ? " under timeout" : "") +
                                 " sent " + strsignal(burst.front()) + " first once " +
                                 std::to_string(run % files) + " files were written";
        SCOPED_TRACE(what);
        std::vector<std::string> arguments = small_tree_arguments();
        if (under_timeout) arguments.insert(arguments.begin(), {"60", RESGEN_PROGRAM});
        const pid_t child =
            test_support::start_program(under_timeout ? TIMEOUT_PROGRAM : RESGEN_PROGRAM, arguments, errors_,
                                        "/dev/null");
        ASSERT_GT(child, 0);
        const frozen_run frozen = freeze_at(child, run % files, under_timeout);
        bool first_came_first = true;
        if (!frozen.ended)
            first_came_first =
                test_support::send_signals(child, burst, [&] { thaw(child, frozen, burst.front()); });
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
        const int shell_status = end.signal != 0 ? 128 + end.signal : end.exit_code;
        const auto ended_by = [&](int signal_number) { return shell_status == 128 + signal_number; };
        const bool by_the_burst =
            first_came_first ? ended_by(burst.front()) : std::any_of(burst.begin(), burst.end(), ended_by);
        if (!frozen.ended && frozen.files < files) {
            ++interrupted;
            EXPECT_TRUE(by_the_burst) << end.describe() << "\n" << test_support::read_text(errors_);
        } else if (!by_the_burst) {  // it had ended, or had written every file
            EXPECT_EQ(end.exit_code, ofxhost::exit_status::rendered) << end.describe() << "\n"
                                                                     << test_support::read_text(errors_);
        }
        expect_small_tree_run_left_nothing(what);
    }
    EXPECT_GE(interrupted, 25) << "the runs are to be interrupted, not to end first";
}

// A standard output that fails while the program runs (a pipe its reader closed, a full disk)
// fails every program once its outputs are written: status 1, the reason said, nothing partial left.
TEST_F(ProgramEndings, AFailedStandardOutputFailsTheRunOnceItsOutputsAreWritten)
{
    struct output_run {
        const char* name;
        fs::path program;
        std::vector<std::string> arguments;
        std::string output;  // in the run's folder, written all the same
    };
    std::vector<output_run> runs = {
        {"brellix-ofxhost", OFXHOST_PROGRAM, {"--bundle", probe::bundle(), "--list-params"}, ""},
        {"brellix-framegen", FRAMEGEN_PROGRAM, {in_run("chart.exr"), "64", "64"}, "chart.exr"},
        {"brellix-contactsheet",
         CONTACTSHEET_PROGRAM,
         {in_run("sheet.exr"), "2", in_run("thumb.png"), in_run("in.png")},
         "sheet.exr"},
        {"brellix-resgen",
         RESGEN_PROGRAM,
         {in_run("tree"), "--no-film-luts", "--no-view-luts", "--no-overlay-images", "--no-camera-packs"},
         "tree"},
    };
#ifdef OVERLAY_SHOTS_PROGRAM
    // Its shots need the effect's own bundle, which this test does not build: its usage text only.
    runs.push_back({"brellix-overlay-shots", OVERLAY_SHOTS_PROGRAM, {"--help"}, ""});
#endif
    const struct {
        fs::path output;
        std::string reason;
    } failing_outputs[] = {{test_support::closed_pipe, "Broken pipe"}, {"/dev/full", ""}};
    for (const auto& failing : failing_outputs) {
        for (const output_run& run : runs) {
            const std::string what = std::string(run.name) + " > " + failing.output.string();
            SCOPED_TRACE(what);
            const pid_t child =
                test_support::start_program(run.program, run.arguments, errors_, failing.output);
            ASSERT_GT(child, 0);
            const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
            const std::string errors = test_support::read_text(errors_);
            EXPECT_EQ(end.exit_code, ofxhost::exit_status::failed) << end.describe() << "\n" << errors;
            const std::string said = std::string(run.name) + ": cannot write standard output: ";
            if (failing.reason.empty())
                EXPECT_EQ(errors.rfind(said, 0), 0u) << errors;
            else
                EXPECT_EQ(errors, said + failing.reason + "\n");
            EXPECT_FALSE(partial_file_below(run_)) << what;
            if (!run.output.empty()) {
                EXPECT_TRUE(fs::exists(run_ / run.output)) << what;
                fs::remove_all(run_ / run.output);
            }
            expect_nothing_left(what);
        }
    }
}

// A standard output closed at the start fails every program before it writes anything.
TEST_F(ProgramEndings, AClosedStandardOutputFailsBeforeAnythingIsWritten)
{
    std::vector<program_run> runs = this->runs();
    runs.push_back({"brellix-resgen", RESGEN_PROGRAM, {in_run("tree")}, "", 0});
#ifdef OVERLAY_SHOTS_PROGRAM
    runs.push_back(
        {"brellix-overlay-shots",
         OVERLAY_SHOTS_PROGRAM,
         {"--bundle", OVERLAY_TEST_BUNDLE, "--frame", in_run("in.png"), "--out-dir", in_run("shots")},
         "",
         0});
#endif
    for (const program_run& run : runs) {
        SCOPED_TRACE(run.name);
        const pid_t child =
            test_support::start_program(run.program, run.arguments, errors_, test_support::closed_output);
        ASSERT_GT(child, 0);
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
        const std::string errors = test_support::read_text(errors_);
        EXPECT_EQ(end.exit_code, ofxhost::exit_status::failed) << end.describe() << "\n" << errors;
        EXPECT_EQ(errors, std::string(run.name) +
                              ": cannot write standard output: it was closed when the program started\n");
        expect_nothing_left("with standard output closed");
    }
}

// A thread or process that cannot be started, under an ordinary user's process limit (its threads
// count), ends a program with a status of the table, saying why when it fails: never by
// std::terminate. A program that needs no other process starts fewer threads and does its work
// at any limit; the contact sheet's decoding processes need room, and with 1 process cannot start.
TEST_F(ProgramEndings, AThreadOrProcessThatCannotStartEndsTheRunWithAStatus)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process limit binds an ordinary user, whom only root becomes here";
    fs::permissions(folder_.path(), fs::perms::others_exec, fs::perm_options::add);  // nobody's way to run_
    // The ordinary user runs copies of the programs: the build tree may lie where only root goes
    // (a checkout in root's home).
    const fs::path programs = folder_.path() / "programs";
    fs::create_directory(programs);
    const auto runnable_copy = [&](const char* program) {
        const fs::path copy = programs / fs::path(program).filename();
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy.string();
    };
    struct limited_run {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        rlim_t renders_from;  // the smallest limit (processes of the user) it must do its work at
    };
    const std::vector<limited_run> runs = {
        {"brellix-contactsheet",
         runnable_copy(CONTACTSHEET_PROGRAM),
         {in_run("sheet.exr"), "2", in_run("thumb.png"), in_run("in.png")},
         16},
        {"brellix-resgen",
         runnable_copy(RESGEN_PROGRAM),
         {in_run("tree"), "--no-film-luts", "--no-view-luts", "--no-grain", "--no-overlay-images"},
         1},
    };
    // The leak checker of a sanitizer build traces the program's end from a process of its own,
    // which the limit refuses: it is off for these runs (the other tests' runs check for leaks).
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("ASAN_OPTIONS=", 0) != 0) variables.push_back(text);
    }
    const char* const asan_options = std::getenv("ASAN_OPTIONS");
    variables.push_back("ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
                        ":detect_leaks=0");
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    for (const limited_run& run : runs) {
        for (const rlim_t processes : {1, 2, 3, 4, 16}) {
            SCOPED_TRACE(std::string(run.name) + " with at most " + std::to_string(processes) + " processes");
            std::vector<std::string> copies = run.arguments;
            std::string program = run.program;
            std::vector<char*> argv{program.data()};
            for (std::string& argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int errors = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const rlimit limit{processes, processes};
                if (errors < 0 || ::dup2(errors, 2) < 0 || !test_support::become_ordinary_user(run_) ||
                    ::setrlimit(RLIMIT_NPROC, &limit) != 0)
                    ::_exit(99);
                ::execve(program.c_str(), argv.data(), environment.data());
                ::_exit(98);
            }
            const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
            const std::string errors = test_support::read_text(errors_);
            EXPECT_TRUE(end.exit_code == ofxhost::exit_status::rendered ||
                        end.exit_code == ofxhost::exit_status::failed)
                << end.describe() << "\n"
                << errors;
            if (end.exit_code == ofxhost::exit_status::failed) {
                EXPECT_EQ(errors.rfind(std::string(run.name) + ": ", 0), 0u) << errors;
            }
            if (processes >= run.renders_from) {
                EXPECT_EQ(end.exit_code, ofxhost::exit_status::rendered) << errors;
            }
            std::error_code ignored;
            fs::remove(run_ / "sheet.exr", ignored);
            fs::remove_all(run_ / "tree", ignored);
            expect_nothing_left("under a process limit");
        }
    }
}

// Whether `process` ignores SIGCHLD (its SigIgn mask in /proc); nullopt once it is gone.
std::optional<bool> ignores_sigchld(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGCHLD - 1) & 1) != 0;
    return std::nullopt;
}

// A caller that ignored SIGCHLD passes that on through exec, and the kernel would then reap every
// child unwaited. Every program, started so, has SIGCHLD at its default by the time it writes, and
// so has every process it started (forked before it took its signals too: the decoding service
// and its watchers); the run renders as it does otherwise.
TEST_F(ProgramEndings, EveryProgramWaitsForItsChildrenWhateverItsCallerIgnored)
{
    for (const program_run& run : runs()) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> arguments = {"--ignore-signal=CHLD", run.program.string()};
        arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
        const pid_t child = test_support::start_program("/usr/bin/env", arguments, errors_);
        ASSERT_GT(child, 0);
        const bool caught = partial_file_appears(run_, child);
        ::kill(child, SIGSTOP);  // held while its processes are looked at
        std::vector<pid_t> processes = test_support::descendants_of(child);
        processes.insert(processes.begin(), child);
        for (const pid_t process : processes)
            EXPECT_NE(ignores_sigchld(process), std::optional<bool>(true)) << "process " << process << " of the run";
        ::kill(child, SIGCONT);
        const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
        EXPECT_TRUE(caught) << end.describe() << "\n" << test_support::read_text(errors_);
        EXPECT_GT(processes.size(), 1u) << "no decoding service seen";
        EXPECT_EQ(end.exit_code, ofxhost::exit_status::rendered) << end.describe() << "\n"
                                                                 << test_support::read_text(errors_);
        fs::remove(run.output);
        expect_nothing_left("started with SIGCHLD ignored");
    }
}

}  // namespace
