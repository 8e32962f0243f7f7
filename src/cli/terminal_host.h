// The terminal's Host: message boxes go whole to standard error, and the two
// progress bars are drawn on standard error when it is a terminal.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>

#include "engine/run/progress.h"
#include "platform/host.h"

namespace prb::cli {

// The pace of the table being copied: rows per second since its bar started,
// and the time left at that pace.
class TablePace {
public:
    // A new table (another name or total, or fewer rows done) starts anew.
    void observe(const ProgressState& state, double now);
    // 0 until a row has been done after the first observation.
    double rowsPerSecond() const;
    // Negative when not known yet.
    double secondsLeft() const;

private:
    std::string table_;
    std::int32_t total_ = -1;
    std::int32_t firstDone_ = 0;
    std::int32_t done_ = 0;
    double start_ = 0;
    double now_ = 0;
};

// "0:42", "12:05", "1:02:03"; whole seconds, rounded up.
std::string formatDuration(double seconds);

// The bars' line (without the carriage return): the overall bar, then the
// table's name and bar, its rows per second and the time left when known.
std::string formatBars(const ProgressState& state, const TablePace& pace);

class TerminalHost : public Host {
public:
    // bars: draw the progress bars (standard error is a terminal).
    explicit TerminalHost(bool bars);
    ~TerminalHost() override;

    void showMessage(const std::string& text, const std::string& title, MsgIcon icon) override;
    void setMousePointer(MousePointer) override {}
    void processEvents() override {}
    // No one to ask: a terminal run never picks files interactively.
    std::string chooseOpenFile(const FileDialogRequest&) override { return {}; }

    // Progress observer: repaints at most every tenth of a second, and when
    // the overall bar moves.
    void showProgress(const ProgressState& state);
    // Removes the bars' line (before other output).
    void clearBars();

private:
    bool bars_;
    bool lineShown_ = false;
    double lastPaint_ = -1;
    int lastOverall_ = -1;
    TablePace pace_;
};

// A bar of width cells for a percentage (clamped to 0..100 for drawing).
inline std::string drawBar(int percent, int width) {
    int filled = std::clamp(percent, 0, 100) * width / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + "]";
}

}  // namespace prb::cli
