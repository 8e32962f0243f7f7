// The grid's column set laid out from comma lists.
#include <gtest/gtest.h>

#include "engine/window/grid_setup.h"
#include "platform/errors.h"

namespace prb {
namespace {

TEST(GridSetup, WidthsAlignmentsAndLocksFollowTheLists) {
    Form f;
    SubPostaviGrid(f, true, 5, "450,0,x,10,20", "C,l, R ,L,Z", "A,B,C,D,E", "a, b ,c,d,e", "a, c,e", true);
    ASSERT_EQ(f.gridColumns.size(), 5u);
    EXPECT_TRUE(f.gridHeaders);

    // "0" hides; a width that is no number gives 0 but stays visible.
    EXPECT_EQ(f.gridColumns[0].width, 450);
    EXPECT_TRUE(f.gridColumns[0].visible);
    EXPECT_FALSE(f.gridColumns[1].visible);
    EXPECT_EQ(f.gridColumns[2].width, 0);
    EXPECT_TRUE(f.gridColumns[2].visible);

    // Lower case changes nothing; spaces do not matter; unknown letters change nothing.
    EXPECT_EQ(f.gridColumns[0].alignment, Alignment::Center);
    EXPECT_EQ(f.gridColumns[1].alignment, Alignment::Left);
    EXPECT_EQ(f.gridColumns[2].alignment, Alignment::Right);
    EXPECT_EQ(f.gridColumns[4].alignment, Alignment::Left);

    // Field names are trimmed; editable items are not, so " c" unlocks nothing.
    EXPECT_EQ(f.gridColumns[1].dataField, "b");
    EXPECT_FALSE(f.gridColumns[0].locked);
    EXPECT_EQ(f.gridColumns[0].backColor, kEditableColour);
    EXPECT_TRUE(f.gridColumns[2].locked);
    EXPECT_EQ(f.gridColumns[2].backColor, kLockedColour);
    EXPECT_FALSE(f.gridColumns[4].locked);
}

TEST(GridSetup, EmptyEditableListLeavesEveryColumnUnlockedAndUncoloured) {
    Form f;
    SubPostaviGrid(f, true, 2, "1,2", "L,L", "", "a,b", "", true);
    for (const auto& c : f.gridColumns) {
        EXPECT_FALSE(c.locked);
        EXPECT_EQ(c.backColor, kEditableColour);
        EXPECT_EQ(c.caption, "");
    }
    // No captions: no column headers.
    EXPECT_FALSE(f.gridHeaders);
}

TEST(GridSetup, ListShorterThanTheColumnCountRaises) {
    Form f;
    EXPECT_THROW(SubPostaviGrid(f, true, 3, "1,2", "L,L,L", "", "a,b,c", "", false), RuntimeError);
}

TEST(GridSetup, CheckBoxesOnTheNamedColumns) {
    Form f;
    SubPostaviGrid(f, true, 3, "1,1,1", "L,L,L", "", "a,b,c", "", false);
    SubPostaviKvacice(f, "a,c", "a,c", "");
    EXPECT_TRUE(f.gridColumns[0].checkBox);
    EXPECT_FALSE(f.gridColumns[1].checkBox);
    EXPECT_TRUE(f.gridColumns[2].checkBox);
    SubPostaviKvacice(f, "", "", "");  // nothing to do
    EXPECT_THROW(SubPostaviKvacice(f, "zz", "", ""), RuntimeError);
}

}  // namespace
}  // namespace prb
