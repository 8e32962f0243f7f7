// Drawing of the terminal's progress bars.
#include <gtest/gtest.h>

#include "cli/terminal_host.h"

#include <string>

namespace prb::cli {
namespace {

TEST(TerminalBars, FillInProportionAndStayInsideTheirWidth) {
    struct Case {
        int percent;
        const char* bar;
    } cases[] = {{0, "[..........]"}, {50, "[#####.....]"}, {100, "[##########]"},
                 {101, "[##########]"}, {-5, "[..........]"}, {9, "[..........]"}};
    for (const auto& c : cases) EXPECT_EQ(drawBar(c.percent, 10), c.bar) << c.percent;
}

}  // namespace
}  // namespace prb::cli

namespace prb::cli {
namespace {

ProgressState tableAt(const std::string& table, std::int32_t total2, std::int32_t done2, std::int16_t percent = 40) {
    ProgressState s;
    s.total = 10;
    s.done = 4;
    s.percent = percent;
    s.table2 = table;
    s.total2 = total2;
    s.done2 = done2;
    s.percent2 = Progress::percentage(done2, total2);
    return s;
}

TEST(TerminalBars, DurationsInMinutesAndHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {0.2, "0:01"}, {42, "0:42"}, {59.5, "1:00"}, {725, "12:05"},
                 {3723, "1:02:03"}, {-3, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(TerminalBars, TheTableBarNamesItsTableWithItsPaceAndTimeLeft) {
    TablePace pace;
    pace.observe(tableAt("tblMaterijal", 100000, 0), 10.0);
    // No pace before a row is done.
    EXPECT_EQ(formatBars(tableAt("tblMaterijal", 100000, 0), pace),
              "Ukupno [############..................]   40%   tblMaterijal [....................]    0%");
    pace.observe(tableAt("tblMaterijal", 100000, 25000), 12.0);
    EXPECT_DOUBLE_EQ(pace.rowsPerSecond(), 12500);
    EXPECT_DOUBLE_EQ(pace.secondsLeft(), 6);
    EXPECT_EQ(formatBars(tableAt("tblMaterijal", 100000, 25000), pace),
              "Ukupno [############..................]   40%   tblMaterijal [#####...............]   25%"
              "   12500 rows/s, 0:06 left");

    // The next table starts its own pace.
    pace.observe(tableAt("tblIspune", 600, 0), 20.0);
    EXPECT_EQ(pace.rowsPerSecond(), 0);
    EXPECT_LT(pace.secondsLeft(), 0);
    pace.observe(tableAt("tblIspune", 600, 10), 25.0);
    EXPECT_DOUBLE_EQ(pace.rowsPerSecond(), 2);
    EXPECT_DOUBLE_EQ(pace.secondsLeft(), 295);
    EXPECT_NE(formatBars(tableAt("tblIspune", 600, 10), pace).find("tblIspune [...."), std::string::npos);
    EXPECT_NE(formatBars(tableAt("tblIspune", 600, 10), pace).find("2 rows/s, 4:55 left"), std::string::npos);

    // The same table again (a material's dependent table, once per material) starts anew too.
    pace.observe(tableAt("tblIspune", 600, 3), 26.0);
    EXPECT_EQ(pace.rowsPerSecond(), 0);

    // More rows than announced: nothing left, not a negative time.
    pace.observe(tableAt("tblX", 5, 0), 30.0);
    pace.observe(tableAt("tblX", 5, 8), 31.0);
    EXPECT_EQ(pace.secondsLeft(), 0);

    // Without a name the bar keeps its caption; a long name is cut.
    EXPECT_NE(formatBars(tableAt("", 0, 0), TablePace()).find("40%   Tablica ["), std::string::npos);
    const std::string longName(40, 'x');
    EXPECT_NE(formatBars(tableAt(longName, 0, 0), TablePace()).find(std::string(23, 'x') + "~ ["), std::string::npos);
}

}  // namespace
}  // namespace prb::cli
