/*
 * Drives the status strip of the main window through ShowProgress and checks the result as a
 * sighted user, a screen reader and the theme would meet it. ShowProgress takes a position, a
 * total and a text; a position of -1 puts back "Ready..." and an empty bar. The texts are current
 * when the call returns, while painting and layout may follow later, so tests that look at pixels
 * or at the shortened text let the event loop run first. The last test reaches the strip through a
 * real import that has to wait for another writer.
 */
#include "platform/ui/Environment.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/OtherProgramsWrite.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <vector>

class StatusStrip : public MainWindowTest {};

TEST_F(StatusStrip, BurstOfUpdatesEndsPaintedAndResetPaintsAtOnce) {
    // The strip may skip frames, but its texts are current at every call
    // and its last state reaches the screen.
    for (int i = 1; i <= 50; ++i)
        form->ShowProgress(i, 50, QString::number(i));
    EXPECT_EQ(page->status(), QStringLiteral("50"));
    // Gives the event loop time for the delayed frame. Updates still disabled after that would
    // mean that the last state was never released for painting.
    QTest::qWait(50);
    EXPECT_TRUE(page->statusStrip()->updatesEnabled());

    // No event loop runs between these two calls and the check, so the reset itself has to end any
    // frame being held back.
    form->ShowProgress(1, 2, QStringLiteral("x"));
    form->ShowProgress(-1);
    EXPECT_TRUE(page->statusStrip()->updatesEnabled());
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
}

namespace {
// The accessibility events since the recorder was made.
class AccessibleEvents {
public:
    // Events reach a handler only while a screen reader is said to listen.
    AccessibleEvents() : wasActive_(QAccessible::isActive()) {
        // The list is shared by all recorders, so a new one starts by dropping what an earlier
        // test left. Two recorders alive at once would mix their events.
        events().clear();
        previous_ = QAccessible::installUpdateHandler(record);
        QAccessible::setActive(true);
    }
    // Puts back both the active flag and the handler found at the start, so later tests run as if
    // there had been no recorder.
    ~AccessibleEvents() {
        QAccessible::setActive(wasActive_);
        QAccessible::installUpdateHandler(previous_);
    }
    // A copy would restore the handler a second time when destroyed, perhaps while the first is
    // still recording.
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    struct Seen {
        // Kept for comparing addresses only; the object may be gone by the time the list is read.
        QObject* object;
        QAccessible::Event type;
        QVariant value;
    };
    // Static because Qt takes a plain function pointer as the handler, which cannot carry a
    // pointer to the recorder.
    static std::vector<Seen>& events() {
        static std::vector<Seen> seen;
        return seen;
    }
    bool saw(QObject* object, QAccessible::Event type) const {
        return std::any_of(events().begin(), events().end(),
                           [&](const Seen& s) { return s.object == object && s.type == type; });
    }
    // The value of the object's last ValueChanged.
    QVariant lastValue(QObject* object) const {
        // Later matches overwrite earlier ones, so the newest value is left. With no match the
        // result is an invalid QVariant, which differs from a value of 0.
        QVariant value;
        for (const Seen& s : events()) {
            if (s.object == object && s.type == QAccessible::ValueChanged)
                value = s.value;
        }
        return value;
    }

private:
    static void record(QAccessibleEvent* event) {
        QVariant value;
        // Only events of this type are value change events, so the cast must stay behind the
        // check. The value is copied out because the event belongs to the caller.
        if (event->type() == QAccessible::ValueChanged)
            value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        events().push_back({event->object(), event->type(), value});
    }
    bool wasActive_;
    QAccessible::UpdateHandler previous_;
};
} // namespace

TEST_F(StatusStrip, ScreenReadersReadTheStatusTextAndTheProgress) {
    // Qt owns these interfaces and keeps them with their widgets; the test must not delete them.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(page->statusLabel());
    QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(page->progressTrough());
    ASSERT_NE(status, nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = progress->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);

    form->ShowProgress(5, 20, QStringLiteral("Searching..."));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Searching..."));
    EXPECT_EQ(page->statusStrip()->accessibleDescription(), QStringLiteral("Searching..."));
    // The trough reports a percentage, not the raw position: 5 of 20 is 25.
    EXPECT_EQ(value->currentValue().toInt(), 25);
    EXPECT_EQ(progress->text(QAccessible::Value), QStringLiteral("25%"));

    form->ShowProgress(-1);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Ready..."));
    EXPECT_EQ(value->currentValue().toInt(), 0);
}

TEST_F(StatusStrip, ScreenReadersHearOfEveryChange) {
    // Has to exist before the check below and before ShowProgress, as its constructor is what
    // switches accessibility on.
    const AccessibleEvents events;
    // Qt hands the events on only where the platform has a screen reader
    // bridge; the headless one has none.
    if (!QAccessible::isActive())
        GTEST_SKIP() << "no accessibility on this platform: the change events are not seen";
    form->ShowProgress(5, 20, QStringLiteral("Searching..."));
    EXPECT_TRUE(events.saw(page->statusLabel(), QAccessible::NameChanged));
    EXPECT_EQ(events.lastValue(page->progressTrough()), QVariant(25));
}

// The import's status at the window's smallest: the title is cut in the
// middle, the count and the hint stay; the whole text is the label's.
TEST_F(StatusStrip, LongStatusIsShortenedInTheMiddleAndKeepsTheHint) {
    // The text below is 169 characters long, too wide for the label at this size, so it has to be
    // cut.
    form->resize(form->minimumSize());
    DoEvents();
    const QString status = QStringLiteral("Importing ") + QString(120, QLatin1Char('w')) +
                           QStringLiteral(".txt:2048 of 10000bytes.  F6 to Cancel.");
    form->ShowProgress(2048, 10000, status);
    // As the screen shows it, once the event loop has laid the strip out.
    DoEvents();

    const QString shown = page->statusLabel()->shownText();
    // status() gives the whole text and shownText() the cut one; code that reads the status back
    // must not see the ellipsis.
    EXPECT_EQ(page->status(), status);
    EXPECT_NE(shown, status);
    EXPECT_TRUE(shown.startsWith(QLatin1Char('I'))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".txt:2048 of 10000bytes.  F6 to Cancel.")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Measured in the label's own font, so the check holds whatever font the platform picks.
    EXPECT_LE(page->statusLabel()->fontMetrics().horizontalAdvance(shown),
              page->statusLabel()->width());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page->statusLabel())->text(QAccessible::Name),
              status);

    // A short text after a long one must appear whole, with nothing left of the earlier cut.
    form->ShowProgress(1, 2, QStringLiteral("Searching..."));
    EXPECT_EQ(page->statusLabel()->shownText(), QStringLiteral("Searching..."));
}

TEST_F(StatusStrip, TroughAndBarTakeTheThemesColours) {
    QPalette theme = form->palette();
    // The two colours are far apart and unlike usual theme colours, so a match cannot come from a
    // fixed colour in the strip.
    theme.setColor(QPalette::Mid, QColor(10, 120, 30));
    theme.setColor(QPalette::Highlight, QColor(200, 40, 160));
    form->setPalette(theme);
    form->ShowProgress(1, 2, QStringLiteral("Half"));
    QTest::qWait(50); // the strip shows its last state after a frame

    const QImage strip = page->progressTrough()->grab().toImage();
    // At 1 of 2 the bar ends halfway. One sample lies near the left end, inside the bar, the other
    // near the right end, in the empty trough; both stay one pixel off the edge.
    const int middle = strip.height() / 2;
    EXPECT_EQ(strip.pixelColor(1, middle), theme.color(QPalette::Highlight));
    EXPECT_EQ(strip.pixelColor(strip.width() - 2, middle), theme.color(QPalette::Mid));
}

TEST_F(StatusStrip, AWaitForAnotherProgramIsShownAndF6StopsIt) {
    const QString waiting =
        QStringLiteral("Waiting for another Tramsel program to finish its work on the "
                       "database...  F6 to Cancel.");
    const QString file = writeFile(QStringLiteral("wait.txt"), "Public Const WAITED_FOR = 1\r\n");
    const struct {
        const char* name;
        bool pressF6; // else the other program ends its write
    } cases[] = {{"the other program ends", false}, {"F6", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modals.clearSeen();
        // Made anew in each round, so the import finds the database held by another writer from
        // its start.
        OtherProgramsWrite other(databasePath());
        QString shown;
        // Once the window shows that the import waits.
        const QMetaObject::Connection seen =
            QObject::connect(&form->worker(), &Worker::waiting, form, [&](bool on) {
                // The signal also reports the end of a wait, with on false. Once a text is stored,
                // further signals are ignored, so the round acts a single time.
                if (!on || !shown.isEmpty())
                    return;
                shown = page->status();
                // 117 is the key code of F6. The handler is called directly, so the test does not
                // depend on keyboard focus.
                if (c.pressF6)
                    form->Form_KeyDown(117, 0);
                else
                    other.end();
            });
        // Queued ahead, because the import asks for the library's name while it runs.
        modals.answerInput(QStringLiteral("Waited"));
        page->fileDialog().FileName = file;
        page->fileDialog().FileTitle = QFileInfo(file).fileName();
        form->ImportLibraryFile(file);
        waitForWork();
        // The lambda refers to variables of this round, but the worker lives on; left connected,
        // it would touch dead variables in the next round.
        QObject::disconnect(seen);
        // After F6 the other write is still open, and it ends here before the database is read. In
        // the other round it has ended already, and this call comes second.
        other.end();

        EXPECT_EQ(shown, waiting);
        EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
        const int stored =
            scalar(QStringLiteral("SELECT count(*) FROM Libraries WHERE Library = 'Waited'"))
                .toInt();
        const std::vector<SeenModal> messages = modals.messages();
        if (c.pressF6) {
            // Stopping during the wait must store nothing, not even the library's name.
            EXPECT_EQ(stored, 0);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.contains(QStringLiteral("stopped while it waited")))
                << messages[0].text.toStdString();
        } else {
            EXPECT_EQ(stored, 1);
            EXPECT_TRUE(messages.empty());
            // Removes the library again, so that the F6 round can expect a count of 0.
            context.database().Execute(
                QStringLiteral("DELETE FROM Libraries WHERE Library = 'Waited'"));
        }
    }
}
