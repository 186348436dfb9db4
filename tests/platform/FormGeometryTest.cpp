/*
 * Opens a fixed-size dialog over owners at several places and checks where its frame ends up. The
 * loop shows the owner first, calls centreOverOwner while the dialog is still hidden, and reads
 * frame geometries after the windows are exposed, when the window manager has placed them.
 */
#include "platform/ui/FormGeometry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Where a dialog opens, for owners at several places. Frames count: the
// window manager places frames.
TEST(CentreOverOwner, MiddleOfTheOwnerKeptOnTheScreen) {
    // The available area leaves out panels and taskbars, the full geometry does not. Each dialog
    // must lie inside the first; the ownerless one is centred on the second.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char* name;
        QRect owner; // empty: no owner
        // The dialog's frame, given the owner's.
        std::function<void(const QRect& placed, const QRect& owner)> check;
    } cases[] = {
        {"in the owner's middle",
         {free.topLeft() + QPoint(40, 30), QSize(400, 300)},
         [](const QRect& placed, const QRect& owner) {
             EXPECT_NEAR(placed.center().x(), owner.center().x(), 1);
             EXPECT_NEAR(placed.center().y(), owner.center().y(), 1);
         }},
        {"an owner in the bottom right corner: kept on the screen",
         {free.bottomRight() - QPoint(100, 50), QSize(400, 300)},
         [&](const QRect& placed, const QRect&) {
             // The owner starts 100 pixels left of the corner and is 400 wide, so a centred dialog
             // would stick out by about 200 pixels.
             EXPECT_EQ(placed.bottomRight(), free.bottomRight());
         }},
        {"no owner: the screen's middle",
         {},
         [&](const QRect& placed, const QRect&) {
             EXPECT_NEAR(placed.center().x(), screen.center().x(), 1);
             EXPECT_NEAR(placed.center().y(), screen.center().y(), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        if (!c.owner.isEmpty()) {
            owner.setGeometry(c.owner);
            owner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        }
        // Declared after its parent, so it is destroyed first and the owner never deletes a stack
        // object.
        QDialog dialog(c.owner.isEmpty() ? nullptr : &owner);
        dialog.setFixedSize(200, 100);
        centreOverOwner(dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QRect placed = dialog.frameGeometry();
        c.check(placed, owner.frameGeometry());
        EXPECT_TRUE(free.contains(placed)) << placed.x() << "," << placed.y();
    }
}

} // namespace
