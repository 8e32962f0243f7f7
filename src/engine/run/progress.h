// The two progress bars of a transfer run: Flood for the catalog as a whole,
// Flood2 for the rows of the table being copied.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/form.h"
#include "platform/host.h"

namespace prb {

struct ProgressState {
    std::int32_t total = 0;     // overall steps expected
    std::int32_t done = 0;      // overall steps taken
    std::int16_t percent = 0;   // shown by Flood
    std::int32_t total2 = 0;    // rows of the current table
    std::int32_t done2 = 0;     // rows handled
    std::int16_t percent2 = 0;  // shown by Flood2
    std::string table2;         // the table whose rows Flood2 counts ("" when not named)
};

class Progress {
public:
    using Observer = std::function<void(const ProgressState&)>;

    // form, when given, gets the percentages in the value of its controls
    // "Flood" and "Flood2" (when it has them).
    explicit Progress(Host& host, Form* form = nullptr) : host_(host) { setForm(form); }

    // A window or a terminal that draws the bars; called after every operation,
    // before the host processes its events.
    void setObserver(Observer observer) { observer_ = std::move(observer); }
    void setForm(Form* form);

    void SubFloodInit(std::int32_t total);
    void SubFloodKorak();
    // table names the table whose rows follow, for a display that shows it.
    void SubFlood2Init(std::int32_t total, const std::string& table = {});
    void SubFlood2Korak();

    const ProgressState& state() const { return state_; }
    // Takes over counters kept elsewhere (a window that re-attaches to a run);
    // the percentages follow from them. No events are processed.
    void setState(const ProgressState& state);

    // done / total * 100 rounded half to even; 0 when total < 1. More steps
    // than announced go above 100; the value stops at 32767.
    static std::int16_t percentage(std::int32_t done, std::int32_t total);

private:
    // rowStep: a step through a table's rows (once a row).
    void show(bool rowStep = false);
    // The first step after done whose percentage differs from done's: the
    // percentage never falls as the steps rise, so the steps in between show
    // the same and need not compute it (a bar steps once a row).
    static std::int32_t nextChange(std::int32_t done, std::int32_t total);

    Host& host_;
    Form* form_ = nullptr;
    Control* flood_ = nullptr;
    Control* flood2_ = nullptr;
    Observer observer_;
    ProgressState state_;
    std::int32_t sameUntil2_ = 0;  // Flood2 shows percent2 up to the step before this
};

}  // namespace prb
