// Start-up on a pseudo-terminal: time to the complete first screen, bytes for the first paint and
// for one typed digit, and the peak memory of an interactive run and of a report run.
#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int screenRows = 25;
constexpr int screenCols = 80;
constexpr int quietMs = 100;      // output counts as finished after this long without a byte
constexpr int patienceMs = 10000; // a run that takes longer than this has failed

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The whole screen as it stands once the program waits in the first field.
class ExpectedScreen {
public:
    ExpectedScreen() : rows_(screenRows, std::u32string(screenCols, U' ')) {
        put(1, 1, U"╔" + repeat(U'═', 78) + U"╗");
        put(2, 1, U"║" + repeat(U' ', 36) + U"Varnok" + repeat(U' ', 36) + U"║");
        put(3, 1, U"╟" + repeat(U'─', 78) + U"╢");
        for (int r = 4; r <= 24; ++r) {
            put(r, 1, U"║" + repeat(U' ', 78) + U"║");
        }
        put(18, 1, U"╟─Results" + repeat(U'─', 70) + U"╢");
        put(25, 1, U"╚" + repeat(U'═', 78) + U"╝");
        put(4, 5, U"Press Ctrl-Enter for calculations menu");
        put(17, 5, U"Press F1 or both mouse buttons for help");
        put(6, 13, U"     +         -     ");
        put(9, 12, U"+");
        put(13, 12, U"-");
        put(7, 13, U"╔" + repeat(U'═', 9) + U"╤" + repeat(U'═', 9) + U"╗");
        put(11, 13, U"╟" + repeat(U'─', 9) + U"┼" + repeat(U'─', 9) + U"╢");
        put(15, 13, U"╚" + repeat(U'═', 9) + U"╧" + repeat(U'═', 9) + U"╝");
        for (int r : {8, 9, 10, 12, 13, 14}) {
            put(r, 13, U"║" + repeat(U' ', 9) + U"│" + repeat(U' ', 9) + U"║");
        }
        for (int r : {9, 13}) {
            put(r, 16, U"0    ");
            put(r, 26, U"0    ");
        }
    }
    const std::u32string& row(int r) const { return rows_[static_cast<std::size_t>(r - 1)]; }

private:
    static std::u32string repeat(char32_t c, int n) {
        return std::u32string(static_cast<std::size_t>(n), c);
    }
    void put(int r, int c, const std::u32string& text) {
        rows_[static_cast<std::size_t>(r - 1)].replace(static_cast<std::size_t>(c - 1), text.size(),
                                                       text);
    }
    std::vector<std::u32string> rows_;
};

std::string toUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

void answerTerminalQuery(const char* bytes, size_t length, void* user);

// One run of the program on an 80x25 pseudo-terminal whose output a terminal emulator reads.
class PtyRun {
public:
    explicit PtyRun(const std::vector<std::string>& argv) {
        int clockPipe[2];
        if (pipe2(clockPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        winsize size{};
        size.ws_row = screenRows;
        size.ws_col = screenCols;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) {
            throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
        }
        if (pid_ == 0) {
            execChild(argv, clockPipe[1]);
        }
        close(clockPipe[1]);
        // The child's clock just before exec; the pipe closes unread if the exec itself fails.
        if (::read(clockPipe[0], &execMs_, sizeof execMs_) != sizeof execMs_) {
            execMs_ = nowMs();
        }
        close(clockPipe[0]);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        vt_ = vterm_new(screenRows, screenCols);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, answerTerminalQuery, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~PtyRun() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        vterm_free(vt_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    double execMs() const { return execMs_; }
    // When the first byte of output arrived (0 before it has).
    double firstByteMs() const { return firstByteMs_; }
    std::size_t bytesRead() const { return bytes_; }
    void answer(const char* bytes, size_t length) {
        [[maybe_unused]] ssize_t written = ::write(master_, bytes, length);
    }
    void send(std::string_view keys) {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            throw std::runtime_error("cannot send keys to the program");
        }
    }

    // Reads what arrives within timeoutMs; false when nothing did.
    bool pump(int timeoutMs) {
        pollfd ready{master_, POLLIN, 0};
        if (hungUp_ || poll(&ready, 1, timeoutMs) <= 0) {
            return false;
        }
        bool any = false;
        char buffer[8192];
        ssize_t got = 0;
        while ((got = ::read(master_, buffer, sizeof buffer)) > 0) {
            if (bytes_ == 0) {
                firstByteMs_ = nowMs();
            }
            bytes_ += static_cast<std::size_t>(got);
            vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
            any = true;
        }
        if (got < 0 && errno == EIO) {
            hungUp_ = true; // the program closed its terminal
        }
        vterm_screen_flush_damage(screen_);
        return any;
    }

    // Reads until the condition holds; the time it first held, or nothing after the patience.
    std::optional<double> waitUntil(const std::function<bool()>& condition) {
        double deadline = nowMs() + patienceMs;
        while (!condition()) {
            if (nowMs() > deadline || hungUp_) {
                return std::nullopt;
            }
            pump(5);
        }
        return nowMs();
    }

    // Reads until the program has been silent for quietMs.
    void waitQuiet() {
        double deadline = nowMs() + patienceMs;
        while (pump(quietMs) && nowMs() < deadline) {
        }
    }

    std::u32string row(int r) const {
        std::u32string text;
        for (int c = 0; c < screenCols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
            text += cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        }
        return text;
    }

    // The program's own high-water mark of resident memory, while it runs.
    long residentPeakKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::strtol(line.c_str() + 6, nullptr, 10);
            }
        }
        return -1;
    }

    // Waits for the program to end; its exit status and resource use, or nothing after the
    // patience.
    std::optional<std::pair<int, rusage>> waitExit() {
        double deadline = nowMs() + patienceMs;
        while (nowMs() < deadline) {
            int status = 0;
            rusage usage{};
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                reaped_ = true;
                return std::make_pair(status, usage);
            }
            if (!pump(5)) {
                poll(nullptr, 0, 1);
            }
        }
        return std::nullopt;
    }

private:
    [[noreturn]] static void execChild(const std::vector<std::string>& argv, int clockFd) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LINES");
        unsetenv("COLUMNS");
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        double start = nowMs();
        [[maybe_unused]] ssize_t written = ::write(clockFd, &start, sizeof start);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    pid_t pid_ = -1;
    double execMs_ = 0;
    double firstByteMs_ = 0;
    std::size_t bytes_ = 0;
    bool hungUp_ = false;
    bool reaped_ = false;
};

// The emulator's answers to the program's queries go back to it, as a terminal's would.
void answerTerminalQuery(const char* bytes, size_t length, void* user) {
    static_cast<PtyRun*>(user)->answer(bytes, length);
}

struct InteractiveFigures {
    double firstByteMs = 0; // loading and start-up before the terminal sees anything
    double firstScreenMs = 0;
    double firstPaintBytes = 0;
    double digitBytes = 0;
    double residentPeakKiB = 0; // VmHWM just before quitting
    double maxRssKiB = 0;       // the reaped child's ru_maxrss
    double cpuMs = 0;           // user + system time of the whole run, start-up to quit
};

// User + system time of a reaped child: unlike the wall time, hardly moved by a busy machine.
double cpuMsOf(const rusage& usage) {
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool matches(const PtyRun& run, const ExpectedScreen& expected) {
    for (int r = 1; r <= screenRows; ++r) {
        if (run.row(r) != expected.row(r)) {
            return false;
        }
    }
    return true;
}

std::string differences(const PtyRun& run, const ExpectedScreen& expected) {
    std::string out;
    for (int r = 1; r <= screenRows; ++r) {
        if (run.row(r) != expected.row(r)) {
            char number[16];
            std::snprintf(number, sizeof number, "%2d", r);
            out += std::string("  row ") + number + " shows |" + toUtf8(run.row(r)) + "|\n";
            out += std::string("  row ") + number + " wants |" + toUtf8(expected.row(r)) + "|\n";
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

InteractiveFigures measureInteractive(const std::string& program, const ExpectedScreen& expected) {
    InteractiveFigures figures;
    PtyRun run({program});
    std::optional<double> complete = run.waitUntil([&] { return matches(run, expected); });
    if (!complete) {
        fail("the first screen never became complete:\n" + differences(run, expected));
    }
    figures.firstByteMs = run.firstByteMs() - run.execMs();
    figures.firstScreenMs = *complete - run.execMs();
    run.waitQuiet();
    figures.firstPaintBytes = static_cast<double>(run.bytesRead());

    std::size_t before = run.bytesRead();
    run.send("1");
    if (!run.waitUntil([&] { return run.row(9).substr(15, 5) == U"1    "; })) {
        fail("the typed digit never showed in the first field:\n" + toUtf8(run.row(9)));
    }
    run.waitQuiet();
    figures.digitBytes = static_cast<double>(run.bytesRead() - before);
    figures.residentPeakKiB = static_cast<double>(run.residentPeakKiB());

    // Ctrl-J ends the form, the letter Q finds "Quit" in the menu, Enter chooses it.
    for (std::string_view keys : {"\n", "Q", "\r"}) {
        run.send(keys);
        run.waitQuiet();
    }
    auto exit = run.waitExit();
    if (!exit) {
        fail("the program did not end after Quit");
    }
    if (!WIFEXITED(exit->first) || WEXITSTATUS(exit->first) != 0) {
        fail("the program ended with status " + std::to_string(exit->first) + " after Quit");
    }
    figures.maxRssKiB = static_cast<double>(exit->second.ru_maxrss);
    figures.cpuMs = cpuMsOf(exit->second);
    return figures;
}

// A program run with its output thrown away and no terminal: fork to reap, and its ru_maxrss.
struct PlainSeries {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> maxRssKiB;
};

void runPlain(const std::vector<std::string>& argv, PlainSeries& series) {
    double start = nowMs();
    pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("cannot run " + argv[0] + " (status " + std::to_string(status) + ")");
    }
    series.wallMs.push_back(nowMs() - start);
    series.cpuMs.push_back(cpuMsOf(usage));
    series.maxRssKiB.push_back(static_cast<double>(usage.ru_maxrss));
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void printRow(const char* what, const char* unit, const std::vector<double>& values,
              const char* target) {
    Spread s = spreadOf(values);
    std::printf("%-36s %10.3f %10.3f %10.3f  %-4s %s\n", what, s.min, s.median, s.max, unit,
                target);
}

struct Options {
    int runs = 20;
    std::string program = VARNOK_BINARY;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--program" && i + 1 < argc) {
            options.program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--program PATH]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

void report(const Options& options, const std::vector<InteractiveFigures>& runs,
            const PlainSeries& tableRuns, const PlainSeries& floorRuns) {
    auto column = [&](double InteractiveFigures::*field) {
        std::vector<double> values;
        for (const InteractiveFigures& f : runs) {
            values.push_back(f.*field);
        }
        return values;
    };
    std::printf("%s, %d runs, 80x25, TERM=xterm-256color, LANG=C.UTF-8\n", options.program.c_str(),
                options.runs);
    std::printf("%-36s %10s %10s %10s\n", "", "min", "median", "max");
    printRow("exec to first byte of output", "ms", column(&InteractiveFigures::firstByteMs), "");
    printRow("exec to complete first screen", "ms", column(&InteractiveFigures::firstScreenMs),
             "(target < 10 ms)");
    printRow("interactive run cpu (user + sys)", "ms", column(&InteractiveFigures::cpuMs), "");
    printRow("bytes of the first paint", "B", column(&InteractiveFigures::firstPaintBytes), "");
    printRow("bytes after typing one digit", "B", column(&InteractiveFigures::digitBytes),
             "(target < 64 B)");
    printRow("interactive peak resident (VmHWM)", "KiB",
             column(&InteractiveFigures::residentPeakKiB), "(target < 6144 KiB)");
    printRow("interactive peak resident (rusage)", "KiB", column(&InteractiveFigures::maxRssKiB),
             "(target < 6144 KiB)");
    printRow("--table 20 10 5 65 fork to reap", "ms", tableRuns.wallMs, "");
    printRow("--table 20 10 5 65 cpu (user + sys)", "ms", tableRuns.cpuMs, "");
    printRow("--table 20 10 5 65 peak (rusage)", "KiB", tableRuns.maxRssKiB, "(target < 6144 KiB)");
    printRow("floor: /bin/true fork to reap", "ms", floorRuns.wallMs, "");
    printRow("floor: /bin/true cpu (user + sys)", "ms", floorRuns.cpuMs, "");
    printRow("floor: /bin/true peak (rusage)", "KiB", floorRuns.maxRssKiB,
             "(what the rusage rows cannot go below)");
}

} // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    ExpectedScreen expected;
    std::vector<InteractiveFigures> runs;
    PlainSeries tableRuns;
    PlainSeries floorRuns;
    try {
        for (int i = 0; i < options.runs; ++i) {
            runs.push_back(measureInteractive(options.program, expected));
            runPlain({options.program, "--table", "20", "10", "5", "65"}, tableRuns);
            runPlain({"/bin/true"}, floorRuns);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup bench: run %zu: %s\n", runs.size() + 1, error.what());
        return 1;
    }
    report(options, runs, tableRuns, floorRuns);
    return 0;
}
