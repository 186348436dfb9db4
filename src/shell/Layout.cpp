#include "shell/Layout.h"

#include <algorithm>

QSize initialWindowSize(const QSize& minimum, const QRect& available) {
    const QSize roomy(minimum.width() * 3 / 2, minimum.height() * 3 / 2);
    const QSize room = available.isValid()
                           ? QSize(available.width() * 9 / 10, available.height() * 9 / 10)
                           : roomy;
    return roomy.boundedTo(room).expandedTo(minimum);
}

QRect cascadedFrame(const QRect& frame, int slot, const QRect& available) {
    QRect moved = frame.translated(slot * kWindowCascade, slot * kWindowCascade);
    if (!available.isValid() || slot == 0)
        return moved;
    // Past the right or bottom edge, the cascade starts again at the top
    // left, still one step per slot.
    if (moved.right() > available.right())
        moved.moveLeft(available.left() + (slot % 8) * kWindowCascade);
    if (moved.bottom() > available.bottom())
        moved.moveTop(available.top() + (slot % 8) * kWindowCascade);
    return moved;
}
