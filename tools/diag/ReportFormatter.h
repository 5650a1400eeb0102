#pragma once
// The diagnostics viewer's text form of a DebugReport: per package a header
// line, then its providers, bundles and operations as aligned tables (an
// operation's children indented under it). Every text taken from the report
// is escaped first, so a hostile report cannot drive the terminal, and
// widths count code points, so names in any script line up.
//
// Pure formatting, no I/O; any thread.

#include "core/diagnostics/DebugReport.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::tools {

class ReportFormatter {
public:
    struct Options {
        size_t MaxCellWidth = 60;       // code points; a longer cell is cut and ends in "…"
        size_t MaxOperationDepth = 16;  // nesting levels shown below a top-level operation
    };

    ReportFormatter() = default;
    explicit ReportFormatter(Options options) : _options(options) {}

    // The whole report; every line ends with '\n'.
    std::string Format(const DebugReport& report) const;

    // --- Text helpers (also used for error texts that quote a report) ---
    // Terminal-safe text: each invalid UTF-8 sequence becomes U+FFFD; C0
    // controls and DEL become "\xNN"; C1 controls and the bidirectional
    // overrides and isolates become "\uNNNN". Everything else is kept.
    static std::string Escape(std::string_view text);
    // Code points of valid UTF-8 (what Escape returns).
    static size_t Width(std::string_view text);
    // At most `width` code points; a cut text ends in "…" within that width.
    static std::string Truncate(std::string_view text, size_t width);
    // For a redraw in place: every line cut to `columns` code points and at
    // most `rows` lines, the last of them saying how many were left out.
    static std::string FitToScreen(std::string_view text, size_t rows, size_t columns);

private:
    Options _options;
};

}  // namespace qel::tools
