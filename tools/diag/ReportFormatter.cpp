/*
 * Turns a decoded report into aligned text tables, returned as one string. In Format, text from
 * the report goes through Escape, then Truncate, into a Table, which measures its rows before it
 * prints the first. Decode underlies Escape, Width and the cutting, so they agree on what counts
 * as one code point. Escape has to come first, since it yields the valid, control-free UTF-8 the
 * later steps expect. FitToScreen is a separate step for text that is already formatted.
 */
#include "tools/diag/ReportFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qel::tools {
namespace {

constexpr std::string_view Ellipsis = "\xE2\x80\xA6";     // U+2026, one code point
constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// One code point at text[pos], advancing pos past it. An invalid sequence
// yields -1 and advances past its longest valid start (at least one byte),
// so a cut-off sequence counts as one error, not one per byte.
int32_t Decode(std::string_view text, size_t& pos) {
    // The caller guarantees pos < text.size(); the first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    // Only the second byte can have a narrower range than 80..BF; E0, ED, F0 and F4 tighten it
    // below, which rejects overlong forms, surrogates and values above U+10FFFF without a check on
    // the finished value.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    int32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;        // overlong
        else if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;        // overlong
        else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        // Stray continuation bytes, C0, C1 and F5..FF cannot start a sequence, so each is an error
        // of one byte.
        ++pos;
        return -1;
    }
    size_t next = pos + 1;
    for (size_t i = 1; i < length; ++i, ++next) {
        // Past the end the byte reads as 0, which is outside both ranges, so a cut-off sequence
        // fails here before text[next] is read below.
        const auto byte = next < text.size() ? static_cast<unsigned char>(text[next]) : 0;
        const bool inRange = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
        if (!inRange) {
            // Stops at the offending byte without consuming it: in E2 82 41 the error covers two
            // bytes and the next call returns 'A'.
            pos = next;
            return -1;
        }
        // Each continuation byte adds six bits: E2 80 A6 goes from 0x2 to 0x80 to 0x2026.
        value = (value << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
    }
    pos = next;
    return value;
}

// Would move the cursor, change modes or reorder what follows on screen.
bool IsControl(int32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// Byte length of the first `count` code points of valid UTF-8.
size_t PrefixBytes(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t seen = 0; seen < count && pos < text.size(); ++seen) Decode(text, pos);
    return pos;
}

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& item : items) {
        if (!joined.empty()) joined += ", ";
        joined += item;
    }
    return joined;
}

std::string Percent(float progress) {
    // NaN and infinity have no useful percentage. A finite value always fits the buffer: the
    // largest float times 100 has 41 digits, plus sign, percent sign and terminator.
    if (!std::isfinite(progress)) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(progress) * 100.0);
    return text;
}

// A table of already escaped, already cut cells; columns as wide as their
// widest cell, two spaces apart, numbers right-aligned, no trailing blanks.
class Table {
public:
    struct Column {
        std::string_view Title;
        bool Right = false;
    };

    explicit Table(std::vector<Column> columns) : _columns(std::move(columns)) {}
    void Add(std::vector<std::string> cells) { _rows.push_back(std::move(cells)); }

    void Render(std::string& out, std::string_view indent) const {
        std::vector<size_t> widths(_columns.size());
        for (size_t c = 0; c < _columns.size(); ++c) widths[c] = ReportFormatter::Width(_columns[c].Title);
        // A row may have fewer cells than there are columns but never more, as the cell index is
        // used on widths unchecked.
        for (const auto& row : _rows)
            for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], ReportFormatter::Width(row[c]));
        std::vector<std::string_view> titles;
        for (const auto& column : _columns) titles.push_back(column.Title);
        Line(out, indent, widths, titles);
        for (const auto& row : _rows) Line(out, indent, widths, std::vector<std::string_view>(row.begin(), row.end()));
    }

private:
    // Pads one row to the shared widths. Under "RefCount", 8 wide, the cell "3" gets seven blanks
    // in front; in a left-aligned column the blanks follow the text, and those at the end of the
    // line are trimmed again.
    void Line(std::string& out, std::string_view indent, const std::vector<size_t>& widths,
              const std::vector<std::string_view>& cells) const {
        std::string line(indent);
        for (size_t c = 0; c < cells.size(); ++c) {
            // Cannot wrap below zero, because Render took each width as the maximum over the title
            // and these same cells.
            const size_t pad = widths[c] - ReportFormatter::Width(cells[c]);
            if (c > 0) line += "  ";
            if (_columns[c].Right) line.append(pad, ' ');
            line += cells[c];
            if (!_columns[c].Right) line.append(pad, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }

    std::vector<Column> _columns;
    std::vector<std::vector<std::string>> _rows;
};

}  // namespace

// Newline and tab count as controls too, so an escaped cell stays on one line: a line feed becomes
// "\x0a". A backslash is kept as it is, so the result cannot be turned back into the original, but
// escaping it a second time changes nothing.
std::string ReportFormatter::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const int32_t codePoint = Decode(text, pos);
        char escaped[16];
        // Has to be tested before IsControl, which would also accept -1 as being below 0x20.
        if (codePoint < 0) {
            out += Replacement;
        } else if (!IsControl(codePoint)) {
            out.append(text.substr(start, pos - start));
        } else if (codePoint < 0x80) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(codePoint));
            out += escaped;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(codePoint));
            out += escaped;
        }
    }
    return out;
}

size_t ReportFormatter::Width(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) Decode(text, pos);
    return count;
}

std::string ReportFormatter::Truncate(std::string_view text, size_t width) {
    if (Width(text) <= width) return std::string(text);
    // Without this, width - 1 below would wrap around to a huge count.
    if (width == 0) return {};
    // One place is reserved for the ellipsis: "abcdef" cut to 4 gives "abc…".
    std::string cut(text.substr(0, PrefixBytes(text, width - 1)));
    cut += Ellipsis;
    return cut;
}

std::string ReportFormatter::FitToScreen(std::string_view text, size_t rows, size_t columns) {
    // A zero dimension means no limit: the text comes back whole, not empty.
    if (rows == 0 || columns == 0) return std::string(text);
    std::vector<std::string_view> lines;
    // A final '\n' ends the last line and does not start an empty one, so "a\nb\n" is two lines;
    // blank lines in between are kept.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    // When not everything fits, one row is given up for the summary: 30 lines on 24 rows show 23
    // and then "… 7 more lines". With a single row only the summary appears.
    const size_t shown = lines.size() <= rows ? lines.size() : rows - 1;
    for (size_t i = 0; i < shown; ++i) {
        out += Truncate(lines[i], columns);
        out += '\n';
    }
    if (shown < lines.size())
        out += Truncate(std::string(Ellipsis) + " " + std::to_string(lines.size() - shown) + " more lines", columns) +
               '\n';
    return out;
}

std::string ReportFormatter::Format(const DebugReport& report) const {
    // Escaping before cutting makes the limit apply to what is printed, since one control
    // character grows to four or six.
    const auto cell = [this](std::string_view text) { return Truncate(Escape(text), _options.MaxCellWidth); };
    const auto list = [&cell](const std::vector<std::string>& items) {
        std::vector<std::string> escaped;
        escaped.reserve(items.size());
        // Each item escaped on its own, so a hostile item cannot eat the separator.
        for (const auto& item : items) escaped.push_back(Escape(item));
        // The joined text is escaped once more inside cell, which leaves the escaped items
        // unchanged; the width limit covers the whole list, not each item.
        return cell(Join(escaped));
    };
    const auto section = [](std::string& out, std::string_view title, size_t count, const Table& table) {
        out += "  ";
        out += title;
        if (count == 0) {
            out += " (none)\n";
            return;
        }
        out += " (" + std::to_string(count) + ")\n";
        table.Render(out, "    ");
    };

    std::string out;
    if (report.PackageDatas.empty()) {
        out += "frame " + std::to_string(report.FrameCount) + ": no packages registered\n";
        return out;
    }
    for (size_t p = 0; p < report.PackageDatas.size(); ++p) {
        const DebugPackageData& package = report.PackageDatas[p];
        if (p > 0) out += '\n';
        out += "package " + (package.PackageName.empty() ? std::string("(unnamed)") : cell(package.PackageName)) +
               "  frame " + std::to_string(report.FrameCount) + '\n';

        Table providers({{"AssetPath"}, {"RefCount", true}, {"Status"}, {"SpawnScene"}, {"DependBundles"}});
        for (const auto& provider : package.ProviderInfos)
            providers.Add({cell(provider.AssetPath), std::to_string(provider.RefCount), cell(provider.Status),
                           cell(provider.SpawnScene), list(provider.DependBundles)});
        section(out, "providers", package.ProviderInfos.size(), providers);

        Table bundles({{"BundleName"}, {"RefCount", true}, {"Status"}, {"ReferenceBundles"}});
        for (const auto& bundle : package.BundleInfos)
            bundles.Add({cell(bundle.BundleName), std::to_string(bundle.RefCount), cell(bundle.Status),
                         list(bundle.ReferenceBundles)});
        section(out, "bundles", package.BundleInfos.size(), bundles);

        // Depth-first without recursion: a report may nest as deep as it likes.
        Table operations(
            {{"OperationName"}, {"Priority", true}, {"Progress", true}, {"Status"}, {"OperationDescription"}});
        for (const auto& top : package.OperationInfos) {
            // Holds pointers into the report with their depth. Nothing is copied, so the report
            // must stay unchanged while this runs.
            std::vector<std::pair<const DebugOperationInfo*, size_t>> stack{{&top, 0}};
            size_t hidden = 0;
            while (!stack.empty()) {
                const auto [operation, depth] = stack.back();
                stack.pop_back();
                // Pushed in reverse so that the first child is popped first, and its whole subtree
                // is printed before the second child. This comes before the depth check so that
                // descendants of hidden operations are reached and counted too.
                for (auto child = operation->Children.rbegin(); child != operation->Children.rend(); ++child)
                    stack.emplace_back(&*child, depth + 1);
                // With the default of 16, depths 0 to 16 are shown and 17 is the first hidden.
                if (depth > _options.MaxOperationDepth) {
                    ++hidden;
                    continue;
                }
                // The indent is added after escaping but counts towards the cell width: at depth
                // 16 it takes 32 of the default 60, leaving 28 for the name.
                operations.Add(
                    {Truncate(std::string(depth * 2, ' ') + Escape(operation->OperationName), _options.MaxCellWidth),
                     std::to_string(operation->Priority), Percent(operation->Progress), cell(operation->Status),
                     cell(operation->OperationDescription)});
            }
            // One summary row per top-level operation, after its whole subtree and indented like
            // the first hidden level.
            if (hidden > 0)
                operations.Add(
                    {Truncate(std::string((_options.MaxOperationDepth + 1) * 2, ' ') + std::string(Ellipsis) + " " +
                                  std::to_string(hidden) + " deeper operations not shown",
                              _options.MaxCellWidth),
                     "", "", "", ""});
        }
        // The count in the heading is of top-level operations, so the table can have more rows
        // than it says.
        section(out, "operations", package.OperationInfos.size(), operations);
    }
    return out;
}

}  // namespace qel::tools
