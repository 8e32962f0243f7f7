/*
 * Keeps the counters behind two progress bars and pushes their percentages out after each change.
 * Each Init resets its counters, and each Korak adds one step and recomputes. show writes the
 * percentages to the form's cached bar controls, calls the observer, then lets the host process
 * events. Flood2 steps once a row, so it recomputes only at the step nextChange predicted.
 */
#include "engine/run/progress.h"

#include <limits>

#include "engine/window/controls.h"
#include "platform/errors.h"
#include "platform/value_convert.h"

namespace prb {

namespace {

void step(std::int32_t& done) {
    // Stepping past the int32 maximum raises an overflow instead of wrapping to a negative count.
    if (done == std::numeric_limits<std::int32_t>::max()) raiseOverflow();
    ++done;
}


}  // namespace

std::int16_t Progress::percentage(std::int32_t done, std::int32_t total) {
    // A total of zero or less gives 0 and avoids dividing by zero.
    if (total < 1) return 0;
    // Example: 1 of 8 is 12.5, which rounds to 12; 3 of 8 is 37.5, which rounds to 38.
    const double p = conv::roundHalfEven(static_cast<double>(done) / total * 100.0);
    // A row count that undercounts must not stop a transfer with an overflow
    // of its progress bar: the percentage stays at the largest it can hold.
    constexpr double top = std::numeric_limits<std::int16_t>::max();
    constexpr double bottom = std::numeric_limits<std::int16_t>::min();
    if (p > top) return std::numeric_limits<std::int16_t>::max();
    if (p < bottom) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(p);
}

std::int32_t Progress::nextChange(std::int32_t done, std::int32_t total) {
    constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
    const std::int16_t now = percentage(done, total);
    // Doubling steps until one shows another percentage, then halving back to
    // the first that does.
    std::int32_t same = done;
    std::int32_t span = 1;
    std::int32_t other = 0;
    for (;;) {
        // At the int32 maximum no later step exists, so the maximum is returned.
        if (same == kLast) return kLast;
        // Both additions are clamped to kLast so they cannot overflow.
        other = same > kLast - span ? kLast : same + span;
        if (percentage(other, total) != now) break;
        same = other;
        span = span > kLast / 2 ? kLast : span * 2;
    }
    // Invariant: same shows now and other does not. Example: total 200, done 0 doubles to 3 (1.5
    // rounds to 2) and then bisects to 2, which shows 1.
    while (other - same > 1) {
        const std::int32_t mid = same + (other - same) / 2;
        if (percentage(mid, total) != now)
            other = mid;
        else
            same = mid;
    }
    return other;
}

void Progress::SubFloodInit(std::int32_t total) {
    state_.total = total;
    state_.done = 0;
    state_.percent = 0;
    show();
}

void Progress::SubFloodKorak() {
    step(state_.done);
    state_.percent = percentage(state_.done, state_.total);
    show();
}

void Progress::SubFlood2Init(std::int32_t total, const std::string& table) {
    state_.total2 = total;
    state_.table2 = table;
    state_.done2 = 0;
    state_.percent2 = 0;
    // Zero forces the first row step to compute percent2.
    sameUntil2_ = 0;
    show();
}

void Progress::SubFlood2Korak() {
    step(state_.done2);
    // Below sameUntil2_ the percentage cannot have changed, so it is not recomputed.
    if (state_.done2 >= sameUntil2_) {
        state_.percent2 = percentage(state_.done2, state_.total2);
        sameUntil2_ = nextChange(state_.done2, state_.total2);
    }
    show(true);
}

void Progress::setState(const ProgressState& state) {
    state_ = state;
    // The percentages are derived from the counters; sameUntil2_ is cleared so the next row step
    // recomputes.
    state_.percent = percentage(state_.done, state_.total);
    state_.percent2 = percentage(state_.done2, state_.total2);
    sameUntil2_ = 0;
}

void Progress::setForm(Form* form) {
    form_ = form;
    // The cached controls belong to the old form, so they are looked up again.
    flood_ = flood2_ = nullptr;
}

void Progress::show(bool rowStep) {
    // Found once they exist (a form keeps its controls in place), instead of on every row.
    if (form_ && !flood_) flood_ = form_->find(controls::kOverallBar);
    if (form_ && !flood2_) flood2_ = form_->find(controls::kTableBar);
    if (flood_) flood_->value = state_.percent;
    if (flood2_) flood2_->value = state_.percent2;
    if (observer_) observer_(state_);
    if (rowStep)
        host_.processEventsAtRowStep();
    else
        host_.processEvents();
}

}  // namespace prb
