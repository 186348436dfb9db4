#include "shell/Layout.h"

#include <gtest/gtest.h>

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(188.5), 188);
    EXPECT_EQ(RoundHalfEven(189.5), 190);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(2.4), 2);
}

TEST(TabStops, AverageWidthOfSixAndAHalf) {
    // m = round(13) = 13; 6.5 * 27 + 13 = 188.5 -> 188; 6.5 * 40 + 13 = 273.
    EXPECT_EQ(ComputeTabStops(6.5f, {27, 40}), (std::vector<int16_t>{188, 461}));
    EXPECT_EQ(ComputeTabStops(6.5f, {200}), (std::vector<int16_t>{1313}));
    EXPECT_TRUE(ComputeTabStops(6.5f, {}).empty());
}

TEST(TabStops, MarginIsRoundedBeforeItIsAdded) {
    // a = 6.25: m = round(12.5) = 12, 6.25 * 80 + 12 = 512, 6.25 * 100 + 12 = 637.
    EXPECT_EQ(ComputeTabStops(6.25f, {80, 100}), (std::vector<int16_t>{512, 1149}));
}

TEST(Layout, DesignSizeAtNinetySixDpi) {
    LayoutInput in;
    in.clientWidth = 8625;
    in.clientHeight = 5985;
    const LayoutResult r = ComputeLayout(in);
    // W = 8625 - 180 = 8445; H = (5985 - 1545 - 30 - 285) / 2 - 180 = 1882.5 -> 1882.
    EXPECT_EQ(r.fra0, (TwipsRect{90, 30, 8445, 1545}));
    EXPECT_EQ(r.fra1, (TwipsRect{90, 1665, 8445, 1882}));
    EXPECT_EQ(r.fra2, (TwipsRect{90, 3637, 8445, 1882}));
    // x = 8445 - 1005 - 120 = 7320.
    EXPECT_EQ(r.btnSearch.left, 7320);
    EXPECT_EQ(r.btnSearch.top, 1050);
    EXPECT_EQ(r.buttonColumnLeft, 7320);
    EXPECT_EQ(r.lstFind, (TwipsRect{150, 270, 8445 - 450 - 1005, 1882 - 270 - (240 + 180)}));
    // The check box ends where the found list ends, on the row below it.
    EXPECT_EQ(r.chkWithUsed, (TwipsRect{150 + 6990 - 2790, 1882 - 240 - 105, 2790, 240}));
    EXPECT_EQ(r.lstCopy, (TwipsRect{150, 270, 6990, 1882 - 270 - (300 + 180)}));
    EXPECT_EQ(r.txtCopy, r.lstCopy);
    EXPECT_EQ(r.cboViewTop, 1882 - 300 - 105);
    EXPECT_EQ(r.lblViewTop, 1882 - 240 - 105);
    EXPECT_EQ(r.cboCodeTop, r.cboViewTop);
    EXPECT_EQ(r.lblCodeTop, r.lblViewTop);
    // G = round(8445 / 2) = round(4222.5) = 4222.
    EXPECT_EQ(r.lblStatus, (TwipsRect{90, 0, 4222, 285}));
    EXPECT_EQ(r.pic1, (TwipsRect{4237, 0, 4222, 225}));
    EXPECT_EQ(r.picStatus, (TwipsRect{0, 5700, 8625, 285}));
}

TEST(Layout, LowerLimitsHoldForATinyClientArea) {
    struct Case {
        int width, height;
    } cases[] = {{0, 0}, {3000, 2000}, {8415 + 179, 4000}, {1, 100000}};
    for (const Case& c : cases) {
        LayoutInput in;
        in.clientWidth = c.width;
        in.clientHeight = c.height;
        const LayoutResult r = ComputeLayout(in);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(r.fra0.width, kMinFrameWidth);
        EXPECT_GE(r.fra1.height, kMinFrameHeight);
        EXPECT_EQ(r.fra1.height, r.fra2.height);
        // The narrowest frame puts the button right of its lowest place.
        EXPECT_EQ(r.btnSearch.left, kMinFrameWidth - 1005 - 120);
        EXPECT_GE(r.btnSearch.left, kMinSearchButtonLeft);
        EXPECT_GT(r.lstFind.width, 0);
        EXPECT_GT(r.lstFind.height, 0);
        EXPECT_GT(r.lstCopy.height, 0);
        // The check box stays inside its frame, clear of the list and of
        // the button column.
        EXPECT_GE(r.chkWithUsed.top, r.lstFind.top + r.lstFind.height);
        EXPECT_LE(r.chkWithUsed.top + r.chkWithUsed.height, r.fra1.height);
        EXPECT_GE(r.chkWithUsed.left, r.lstFind.left);
        EXPECT_LE(r.chkWithUsed.left + r.chkWithUsed.width, r.buttonColumnLeft);
    }
}

TEST(Layout, WideClientAreasUseFullIntegers) {
    LayoutInput in;
    in.clientWidth = 60000; // beyond a 16-bit value
    in.clientHeight = 50000;
    const LayoutResult r = ComputeLayout(in);
    EXPECT_EQ(r.fra0.width, 60000 - 180);
    EXPECT_EQ(r.btnSearch.left, 60000 - 180 - 1005 - 120);
    EXPECT_EQ(r.fra1.height, RoundHalfEven((50000 - 1545 - 30 - 285) / 2.0 - 180));
}

TEST(Layout, SearchButtonNeverLeftOfItsDesignPlace) {
    // Large pixels make the inner margin wide enough to push it left.
    LayoutInput in;
    in.px = in.py = 30;
    in.clientWidth = 8000;
    in.clientHeight = 6000;
    EXPECT_EQ(ComputeLayout(in).btnSearch.left, kMinSearchButtonLeft);
}

TEST(Layout, OtherScreenResolutions) {
    // 120 DPI: 12 twips per pixel.
    LayoutInput in;
    in.px = in.py = 12;
    in.clientWidth = 12000;
    in.clientHeight = 7200;
    const LayoutResult r = ComputeLayout(in);
    EXPECT_EQ(r.fra0, (TwipsRect{72, 24, 12000 - 144, 1545}));
    EXPECT_EQ(r.fra1.top, 24 + 1545 + 72);
    EXPECT_EQ(r.btnSearch.left, 12000 - 144 - 1005 - 96);
}
