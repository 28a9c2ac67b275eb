/*
 * Stress-tests the logger under concurrency: eight threads log 10000 lines each while the main
 * thread switches to a new log file twice. Standard output and the three files are then parsed
 * line by line. The parse proves that no line is torn, lost, doubled or reordered within a thread,
 * and that each line went to exactly one file. check_lines keeps a per-worker next-index map
 * across calls, so the files must be read in the order they were current.
 */
#include <colorscience/logger.h>

#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using BrellixCore::log_message;
using BrellixCore::open_log_file;
using test_support::read_text;

constexpr int thread_count = 8;
constexpr int lines_per_thread = 10000;
// 80000 lines in all; the main thread paces the file switches against this total.
constexpr int total_lines = thread_count * lines_per_thread;

// Checks that `text` consists of whole lines "[INF] worker<t>: line <i> <payload>" and that each
// thread's lines continue in the order written from `next_index`, which it advances.
void check_lines(const std::string& text, const std::string& payload, std::map<int, int>& next_index)
{
    std::size_t start = 0;
    while (start < text.size()) {
        // If no newline remains, the text ends in a partial line, which fails the test.
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "last line is not whole";
        const std::string line = text.substr(start, end - start);
        int worker = -1;
        int index = -1;
        int consumed = 0;
        // sscanf returns 2 because %n is not counted; only worker and index are parsed, then the
        // full line is rebuilt and compared, so any change in the payload is caught too.
        ASSERT_EQ(std::sscanf(line.c_str(), "[INF] worker%d: line %d %n", &worker, &index, &consumed), 2)
            << line;
        const std::string expected =
            "[INF] worker" + std::to_string(worker) + ": line " + std::to_string(index) + " " + payload;
        ASSERT_EQ(line, expected) << "torn or malformed line";
        // operator[] starts an unseen worker at 0, so each worker's first line must be index 0 and
        // every later line one higher.
        ASSERT_EQ(index, next_index[worker]) << "line lost, doubled or out of order: " << line;
        ++next_index[worker];
        start = end + 1;
    }
}

TEST(LoggerConcurrency, LinesStayWholeWhileTheLogFileIsReplaced)
{
    const test_support::temp_folder temp_folder{"brellix-logger-concurrency"};
    const fs::path& folder = temp_folder.path();
    const std::vector<fs::path> logs = {folder / "log-1.txt", folder / "log-2.txt", folder / "log-3.txt"};
    // A 120-character payload lengthens every line, so a torn or interleaved write would show up
    // in the full-line comparison.
    const std::string payload(120, 'p');

    ::testing::internal::CaptureStdout();
    // Opened before any thread starts, so every line has a file to go to.
    open_log_file(logs[0].string());
    std::atomic<int> written{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < thread_count; ++t) {
        // Each worker logs at level 3 (INF) with its own tag; written counts completed calls so
        // the main thread knows when to switch files.
        workers.emplace_back([t, &written, &payload] {
            const std::string tag = "worker" + std::to_string(t);
            for (int i = 0; i < lines_per_thread; ++i) {
                log_message(3, tag.c_str(), __FILE__, __LINE__, "line %d %s", i, payload.c_str());
                // Relaxed ordering suffices because the counter only paces the switches; the joins
                // below order every write before the results are read.
                written.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // Replace the file twice while the workers are busy.
    for (int replacement = 1; replacement <= 2; ++replacement) {
        // With integer division the switches wait for 1 * 80000 / 3 = 26666 and then 2 * 80000 / 3
        // = 53333 finished lines.
        while (written.load(std::memory_order_relaxed) < replacement * total_lines / 3) {
            std::this_thread::yield();
        }
        open_log_file(logs[static_cast<std::size_t>(replacement)].string());
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Read only after all joins, so the capture holds every line.
    const std::string standard_output = ::testing::internal::GetCapturedStdout();

    // Standard output holds every line once.
    std::map<int, int> next_index;
    // The capture must hold all 80000 lines, each whole and in per-worker order.
    check_lines(standard_output, payload, next_index);
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(next_index[t], lines_per_thread) << "worker " << t;
    }

    // The three files together hold every line once, in order, each line in whichever file was
    // current when it was written.
    next_index.clear();
    std::size_t lines_in_files = 0;
    for (const auto& log : logs) {
        const std::string text = read_text(log);
        // Each of the three files must have received some lines.
        EXPECT_FALSE(text.empty()) << log;
        lines_in_files += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // next_index is not reset between files, so a worker's lines must carry on from one file
        // into the next without a gap or repeat.
        check_lines(text, payload, next_index);
    }
    // The newline count across the files must be exactly 80000, so no line was written to two
    // files.
    EXPECT_EQ(lines_in_files, static_cast<std::size_t>(total_lines));
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(next_index[t], lines_per_thread) << "worker " << t;
    }
}

}  // namespace
