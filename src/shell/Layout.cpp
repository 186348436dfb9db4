#include "shell/Layout.h"

#include <algorithm>
#include <cmath>

int RoundHalfEven(double value) {
    return int(std::nearbyint(value));
}

LayoutResult ComputeLayout(const LayoutInput& in) {
    LayoutResult r;
    const float px = in.px, py = in.py;

    r.picStatus = {0, in.clientHeight - in.picStatusHeight, in.clientWidth, in.picStatusHeight};

    const int W = std::max(RoundHalfEven(float(in.clientWidth) - 12 * px), kMinFrameWidth);
    r.fra0 = {RoundHalfEven(6 * px), RoundHalfEven(2 * py), W, in.fra0Height};

    const int H = std::max(
        RoundHalfEven(float(in.clientHeight - r.fra0.height - r.fra0.top - in.picStatusHeight) / 2 -
                      12 * py),
        kMinFrameHeight);
    r.fra1 = {RoundHalfEven(6 * px), RoundHalfEven(r.fra0.top + r.fra0.height + 6 * py), W, H};
    r.fra2 = {RoundHalfEven(6 * px), RoundHalfEven(r.fra1.top + r.fra1.height + 6 * py), W, H};

    const int x = RoundHalfEven(float(r.fra0.width - in.btnSearchWidth) - 8 * px);
    r.btnSearch = {x < kMinSearchButtonLeft ? kMinSearchButtonLeft : x, in.txtFindTop,
                   in.btnSearchWidth, 0};
    r.buttonColumnLeft = r.btnSearch.left;

    // The found list leaves a row below it for the check box, which the
    // button column has no room for at the lowest frame height.
    r.lstFind = {RoundHalfEven(10 * px), in.lstFindTop,
                 RoundHalfEven(float(r.fra1.width) - 30 * px - float(in.btnAddWidth)),
                 RoundHalfEven(float(r.fra1.height - in.lstFindTop) -
                               (float(in.chkWithUsedHeight) + 12 * py))};
    r.chkWithUsed = {
        std::max(r.lstFind.left + r.lstFind.width - in.chkWithUsedWidth, r.lstFind.left),
        RoundHalfEven(float(r.fra1.height - in.chkWithUsedHeight) - 7 * py), in.chkWithUsedWidth,
        in.chkWithUsedHeight};
    r.lstCopy = {
        r.lstFind.left, r.lstFind.top, r.lstFind.width,
        RoundHalfEven(float(r.fra2.height - r.lstFind.top) - (float(in.cboViewHeight) + 12 * py))};
    r.txtCopy = r.lstCopy;

    r.cboViewTop = RoundHalfEven(float(r.fra2.height - in.cboViewHeight) - 7 * py);
    r.lblViewTop = RoundHalfEven(float(r.fra2.height - in.lblViewHeight) - 7 * py);
    r.cboCodeTop = r.cboViewTop;
    r.lblCodeTop = r.lblViewTop;

    const int G = RoundHalfEven(float(r.fra1.width) / 2);
    r.lblStatus = {r.fra1.left, 0, G, in.picStatusHeight};
    r.pic1 = {RoundHalfEven(float(G) + px), 0, G, in.pic1Height};
    return r;
}

std::vector<int16_t> ComputeTabStops(float a, const std::vector<int16_t>& widths) {
    const auto m = int16_t(RoundHalfEven(2 * a));
    std::vector<int16_t> stops(widths.size());
    for (size_t i = 0; i < widths.size(); ++i)
        stops[i] = int16_t(RoundHalfEven(a * float(widths[i]) + float(m)));
    for (size_t i = 1; i < stops.size(); ++i)
        stops[i] = int16_t(stops[i] + stops[i - 1]);
    return stops;
}
