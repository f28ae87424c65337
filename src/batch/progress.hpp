// The progress bar of a batch on a terminal: rows done, rows per second, and for a file of known
// size the share read and the time left. Silent when not shown.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace varnok::batch {

class Progress {
public:
    Progress(std::FILE* terminal, bool shown, std::optional<std::uint64_t> totalBytes);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void rowsDone(std::size_t rows) { rows_ += rows; }
    void bytesRead(std::uint64_t bytes) { bytes_ = bytes; }
    std::size_t rows() const { return rows_; }
    // A line of its own: the bar is cleared first and drawn again after.
    void message(std::FILE* errors, const std::string& text);
    // Clears the bar for good.
    void end();

private:
    void run();
    void drawLocked();

    std::FILE* terminal_;
    bool shown_;
    std::optional<std::uint64_t> totalBytes_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::size_t> rows_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool ended_ = false;
    bool drawn_ = false;
    std::thread thread_;
};

// The bar's text: "  1,234,567 rows  250,000 rows/s  45%  0:12 left".
std::string progressText(std::size_t rows, double seconds, std::optional<double> shareDone);

} // namespace varnok::batch
