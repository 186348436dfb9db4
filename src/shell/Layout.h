#pragma once

// The arithmetic of the main window's layout, in twips.

#include <cstdint>
#include <vector>

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipsRect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// What the layout reads: the client area and the sizes that never change.
struct LayoutInput {
    int clientWidth = 0;  // twips
    int clientHeight = 0; // twips, the status strip included
    float px = 15;        // twips per pixel, horizontally
    float py = 15;        // and vertically
    int fra0Height = 1545;
    int btnSearchWidth = 1005;
    int txtFindTop = 1050;
    int lstFindTop = 270;
    int btnAddWidth = 1005;
    int cboViewHeight = 300;
    int lblViewHeight = 240;
    // The check box below the found list, as large as its caption needs.
    int chkWithUsedWidth = 2790;
    int chkWithUsedHeight = 240;
    int picStatusHeight = 285;
    int pic1Height = 225;
};

struct LayoutResult {
    TwipsRect fra0, fra1, fra2;
    TwipsRect btnSearch; // its Left and Top; the size stays
    int buttonColumnLeft = 0;
    TwipsRect lstFind, lstCopy, txtCopy;
    TwipsRect chkWithUsed; // below the found list, at its right end
    // The copy frame's bottom row: the view and the code drop-downs.
    int cboViewTop = 0, lblViewTop = 0;
    int cboCodeTop = 0, lblCodeTop = 0;
    TwipsRect picStatus, lblStatus, pic1;
};

constexpr int kMinFrameWidth = 8415;
constexpr int kMinFrameHeight = 1545;
constexpr int kMinSearchButtonLeft = 7260;

LayoutResult ComputeLayout(const LayoutInput& in);

// Round to the nearest whole number, halves to the even neighbour.
int RoundHalfEven(double value);

// Tab stops in dialog units from column widths in average characters a.
std::vector<int16_t> ComputeTabStops(float averageCharWidth, const std::vector<int16_t>& widths);
