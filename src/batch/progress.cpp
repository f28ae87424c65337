// Redrawing the progress bar four times a second from a thread of its own.
#include "progress.hpp"

#include <cmath>

namespace varnok::batch {
namespace {

std::string grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

} // namespace

std::string progressText(std::size_t rows, double seconds, std::optional<double> shareDone) {
    std::string out = "  " + grouped(rows) + " rows";
    if (seconds > 0) {
        out += "  " + grouped(static_cast<std::size_t>(static_cast<double>(rows) / seconds)) +
               " rows/s";
    }
    if (shareDone) {
        double share = *shareDone < 0 ? 0 : (*shareDone > 1 ? 1 : *shareDone);
        constexpr int width = 20;
        int filled = static_cast<int>(share * width);
        out += "  [" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(width - filled), '.') + "] " +
               std::to_string(static_cast<int>(share * 100)) + "%";
        if (share > 0 && seconds > 0) {
            long left = std::lround(seconds * (1 - share) / share);
            char text[32];
            std::snprintf(text, sizeof text, "  %ld:%02ld left", left / 60, left % 60);
            out += text;
        }
    }
    return out;
}

Progress::Progress(std::FILE* terminal, bool shown, std::optional<std::uint64_t> totalBytes)
    : terminal_(terminal), shown_(shown), totalBytes_(totalBytes) {
    if (shown_) {
        thread_ = std::thread([this] { run(); });
    }
}

Progress::~Progress() { end(); }

void Progress::run() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, std::chrono::milliseconds(250), [this] { return ended_; })) {
        drawLocked();
    }
}

void Progress::drawLocked() {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::optional<double> share;
    if (totalBytes_ && *totalBytes_ > 0) {
        share = static_cast<double>(bytes_.load()) / static_cast<double>(*totalBytes_);
    }
    std::fprintf(terminal_, "\r\x1b[K%s", progressText(rows_.load(), seconds, share).c_str());
    std::fflush(terminal_);
    drawn_ = true;
}

void Progress::message(std::FILE* errors, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fputs("\r\x1b[K", terminal_);
        drawn_ = false;
    }
    std::fprintf(errors, "%s\n", text.c_str());
}

void Progress::end() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
        if (drawn_) {
            std::fputs("\r\x1b[K", terminal_);
            std::fflush(terminal_);
            drawn_ = false;
        }
    }
    stop_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace varnok::batch
