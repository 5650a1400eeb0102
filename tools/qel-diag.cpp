// qel-diag: shows what a running player's asset system holds, per package
// its providers, bundle loaders and operations, from the reports of its
// RuntimeDebuggerHandler (the demo enables one with --diag-port).
//
// qel-diag [--port N] [--host ADDR] [--watch] [--timeout SECONDS]
//
// Without --watch it asks for one report, prints it and exits. With --watch
// it asks for a report every frame and shows the latest, at most ten times
// a second: redrawn in place on a terminal, one after another otherwise;
// Ctrl-C, SIGTERM, SIGHUP or the player going away ends it. Exit status: 0 ok, 1 no
// connection or no report in time, 2 bad arguments.

#include "tools/diag/DiagnosticsClient.h"
#include "tools/diag/ReportFormatter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace qel;
using Clock = std::chrono::steady_clock;

constexpr uint16_t DefaultPort = 34999;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Poll in short slices, so Ctrl-C and the redraw clock are seen promptly.
constexpr auto PollSlice = std::chrono::milliseconds(50);

std::atomic<bool> interrupted{false};
// Set from a signal handler: only a lock-free atomic is safe there.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int) { interrupted = true; }

struct Options {
    uint16_t port = DefaultPort;
    std::string host = "127.0.0.1";
    bool watch = false;
    double timeoutSeconds = 5;
};

int Usage(FILE* out, const std::string& problem) {
    if (!problem.empty()) std::fprintf(out, "qel-diag: %s\n", problem.c_str());
    std::fprintf(out,
                 "usage: qel-diag [--port N] [--host ADDR] [--watch] [--timeout SECONDS]\n"
                 "  --port N       the player's diagnostics port (default %u)\n"
                 "  --host ADDR    the player's address (default 127.0.0.1)\n"
                 "  --watch        a report every frame, shown until Ctrl-C\n"
                 "  --timeout S    wait at most S seconds for a report (default 5)\n",
                 static_cast<unsigned>(DefaultPort));
    return problem.empty() ? 0 : 2;
}

std::optional<Options> Parse(int argc, char** argv, int& status) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            status = Usage(stdout, "");
            return std::nullopt;
        }
        if (arg == "--watch") {
            options.watch = true;
            continue;
        }
        if (arg != "--port" && arg != "--host" && arg != "--timeout") {
            status = Usage(stderr, "unknown option " + arg);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            status = Usage(stderr, "missing value after " + arg);
            return std::nullopt;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--port") {
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 1 || port > 65535) {
                status = Usage(stderr, "--port takes a number from 1 to 65535");
                return std::nullopt;
            }
            options.port = static_cast<uint16_t>(port);
        } else if (arg == "--host") {
            options.host = value;
        } else {
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) {
                status = Usage(stderr, "--timeout takes a positive number of seconds");
                return std::nullopt;
            }
            options.timeoutSeconds = seconds;
        }
    }
    return options;
}

// False once stdout is gone (a closed pipe): there is nobody left to show to.
bool Write(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

void Error(const std::string& text) { std::fprintf(stderr, "qel-diag: %s\n", text.c_str()); }

// The channel's messages are sentences; after "qel-diag: " they read as clauses.
std::string Clause(std::string text) {
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') text[0] += 'a' - 'A';
    return text;
}

class Viewer {
public:
    explicit Viewer(const Options& options) : _options(options), _tty(::isatty(STDOUT_FILENO) == 1) {}

    int Run() {
        const std::string where = _options.host + ":" + std::to_string(_options.port);
        std::string error;
        if (!_client.Start(_options.port, _options.watch, &error, _options.host)) {
            // The channel's text names the address and the reason.
            Error(Clause(error));
            return 1;
        }
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(_options.timeoutSeconds));
        while (!interrupted) {
            if (!_shown && !_waiting && Clock::now() >= deadline) {
                Error("no report from " + where + " within " + Seconds() + " s");
                return 1;
            }
            auto slice = PollSlice;
            if (_waiting)
                slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::max(Clock::duration::zero(), _nextDraw - Clock::now())));
            if (_client.Poll(slice) > 0) _waiting = true;
            const bool connected = _client.IsConnected();
            // Reports keep coming between redraws; only the newest is decoded and shown.
            if (_waiting && (Clock::now() >= _nextDraw || !connected)) {
                _waiting = false;
                const auto received = _client.TakeLatest();
                if (received && !received->Report) {
                    Error("unreadable report: " + tools::ReportFormatter::Escape(received->Error));
                    if (!_options.watch) return 1;
                } else if (received) {
                    if (!Show(*received->Report)) return 1;
                    if (!_options.watch) return 0;
                }
            }
            if (!connected) {
                const std::string reason = _client.LastError().empty() ? "" : " (" + Clause(_client.LastError()) + ")";
                if (_shown) {
                    Error("the connection to " + where + " ended" + reason);
                    return 0;
                }
                // The player takes one viewer at a time and closes any other at once.
                Error("the connection to " + where + " ended before a report came" + reason +
                      "; is another viewer connected?");
                return 1;
            }
        }
        // Ctrl-C: the player is told to stop sampling before we go.
        _client.Stop();
        if (_tty && _options.watch) Write("\n");
        return _options.watch && _shown ? 0 : 1;
    }

private:
    std::string Seconds() const {
        char text[32];
        std::snprintf(text, sizeof text, "%g", _options.timeoutSeconds);
        return text;
    }

    bool Show(const DebugReport& report) {
        std::string text = _formatter.Format(report);
        _nextDraw = Clock::now() + RedrawInterval;
        if (_options.watch && _tty) {
            // Home, the report cut to the window (a line that wraps or
            // scrolls would break the next redraw), each line cleared to its end.
            winsize size{};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 1 && size.ws_col > 0)
                text = tools::ReportFormatter::FitToScreen(text, size.ws_row - 1u, size.ws_col);
            std::string screen = _shown ? "\x1b[H" : "\x1b[H\x1b[2J";
            for (size_t start = 0; start < text.size();) {
                const size_t end = std::min(text.find('\n', start), text.size());
                screen.append(text, start, end - start);
                screen += "\x1b[K\n";
                start = end + 1;
            }
            screen += "\x1b[J";
            text = std::move(screen);
        } else if (_options.watch && _shown) {
            text = "\n" + text;
        }
        _shown = true;
        return Write(text);
    }

    Options _options;
    bool _tty;
    tools::DiagnosticsClient _client;
    tools::ReportFormatter _formatter;
    bool _waiting = false;          // the client holds a report not yet shown (the redraw clock holds it)
    Clock::time_point _nextDraw{};  // no redraw before this
    bool _shown = false;            // a report was printed
};

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    const auto options = Parse(argc, argv, status);
    if (!options) return status;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so a signal in the middle of a screen write does not fail it;
    // reset once taken, so a second Ctrl-C ends a viewer whose player no
    // longer reads the stop command.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // A closed terminal (SIGHUP) ends a watch as Ctrl-C does: the player must
    // still be told to stop sampling.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A closed stdout or socket shows as a failed write, not as a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    return Viewer(*options).Run();
}
