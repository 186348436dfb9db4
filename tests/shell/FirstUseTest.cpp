// What a new user meets first: typing never ends the program, the status
// says where the hits are, the named hit is at hand, a hit copies from
// either list, and the search box's keys.

#include "convert/CodeFor64.h"
#include "database/Schema.h"
#include "platform/core/AppError.h"
#include "shell/DetailsPane.h"
#include "shell/frmAPI.h"
#include "support/SearchLibraries.h"
#include "support/SearchWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace {

class FirstUse : public SearchWindowTest {
protected:
    void addKernel() {
        addLibrary(QStringLiteral("Kernel"), kernelItems());
        reload();
    }
    // Keys as the user presses them, into Find This.
    void type(const QString& text) {
        form->activateWindow();
        page->findBox()->setFocus();
        for (const QChar c : text)
            QTest::keyClick(page->findBox(), c.toLatin1());
    }
    void typeAfresh(const QString& text) {
        page->findBox()->clear();
        type(text);
        waitForSearch();
    }
    // Waits for the status to say what else matches, or for it to be clear
    // that it says nothing.
    QString statusOnceCounted() {
        (void)QTest::qWaitFor([this] { return page->status() != QStringLiteral("Ready..."); },
                              2000);
        return page->status();
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    QString currentName() const {
        const int row = page->foundList()->currentIndex().row();
        return row < 0 ? QString() : page->foundHits().hitsAt({row}).front().name;
    }
};

// Every printable character, and each unfinished bracket, typed into Find
// This: no dialog, the last hits stay, the status says what is missing;
// Enter on an unfinished pattern tells it as Search always has.
TEST_F(FirstUse, TypingAnyCharacterKeepsTheProgramRunning) {
    addKernel();
    pickType(ApiType::Declares);
    for (int c = 0x20; c < 0x7f; ++c) {
        SCOPED_TRACE(c);
        page->findBox()->clear();
        type(QString(QChar(c)));
        waitForSearch();
    }
    EXPECT_TRUE(modals.seen().empty());

    typeAfresh(QStringLiteral("Get"));
    const QStringList hits = page->foundNames();
    ASSERT_FALSE(hits.isEmpty());
    for (const char* unfinished : {"[", "[a", "[!", "[a-", "[!a-z", "Get[", "Get[T", "Get[!x"}) {
        SCOPED_TRACE(unfinished);
        typeAfresh(QStringLiteral("Get"));
        page->findBox()->clear();
        type(QString::fromLatin1(unfinished));
        waitForSearch();
        EXPECT_TRUE(modals.seen().empty());
        EXPECT_EQ(page->foundNames(), hits);
        EXPECT_EQ(page->status(), QStringLiteral("Pattern not finished: ']' missing"));
    }
    // Closed, the pattern searches again and the hint goes.
    type(QStringLiteral("]"));
    waitForSearch();
    EXPECT_NE(page->status(), QStringLiteral("Pattern not finished: ']' missing"));

    typeAfresh(QStringLiteral("Get["));
    QTest::keyClick(page->findBox(), Qt::Key_Return);
    waitForSearch();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("is not closed")))
        << modals.messages()[0].text.toStdString();
    // The window goes on searching.
    modals.clearSeen();
    search(QStringLiteral("GetVersion"));
    EXPECT_EQ(page->foundNames(), QStringList{QStringLiteral("GetVersion")});
}

// A failure that leaves an event's handler is told in the usual message box
// and the program goes on handling events.
TEST_F(FirstUse, AFailureLeavingAHandlerIsToldAndTheProgramGoesOn) {
    addKernel();
    QTimer::singleShot(0, form,
                       [] { throw AppError(ErrNo::General, QStringLiteral("A handler failed.")); });
    QTimer::singleShot(0, form, [] { throw 42; });
    QTest::qWait(20);
    // On a thread of its own: told on the window's thread, and that thread
    // goes on.
    QThread thread;
    auto* onThread = new QObject;
    onThread->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        onThread, [] { throw AppError(ErrNo::General, QStringLiteral("A job failed.")); },
        Qt::QueuedConnection);
    bool alive = false;
    QMetaObject::invokeMethod(
        onThread, [&alive] { alive = true; }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(alive);
    ASSERT_TRUE(QTest::qWaitFor([this] { return modals.messages().size() == 3; }, 5000));
    EXPECT_EQ(modals.messages()[2].text, QStringLiteral("A job failed."));
    QMetaObject::invokeMethod(
        onThread, [onThread] { delete onThread; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    ASSERT_EQ(modals.messages().size(), 3u);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("A handler failed."));
    EXPECT_EQ(modals.messages()[0].style, int(vb::vbInformation));
    EXPECT_FALSE(modals.messages()[1].text.isEmpty());
    pickType(ApiType::Declares);
    search(QStringLiteral("GetVersion"));
    EXPECT_EQ(page->foundNames(), QStringList{QStringLiteral("GetVersion")});
}

// The Windows API library on a fresh start: the API type starts on its
// first entry, and the status says where "SendMessage" is.
TEST_F(FirstUse, TheStatusSaysWhereTheHitsAre) {
    page->addWindowsApiCommand()->trigger();
    waitForWork();
    modals.clearSeen();
    const auto named = [this](ApiType type, const char* like) {
        return scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE APITypeID = ? AND "
                                     "DisplayName LIKE ?"),
                      {apiTypeId(type), QString::fromLatin1(like)})
            .toInt();
    };
    ASSERT_EQ(page->typeBox()->currentIndex(), 0);
    const auto first = apiTypeOf(page->typeBox()->currentData().toLongLong());
    ASSERT_TRUE(first);
    ASSERT_NE(*first, ApiType::Declares);

    typeAfresh(QStringLiteral("SendMessage"));
    const int declares = named(ApiType::Declares, "*SendMessage*");
    ASSERT_GT(declares, 1);
    ASSERT_LE(page->foundList()->count(), 5);
    QString status = statusOnceCounted();
    EXPECT_TRUE(status.startsWith(QStringLiteral("%1 Declares").arg(declares)))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" match 'SendMessage' — Alt+T to choose")))
        << status.toStdString();

    // The entry point is in the full text only.
    typeAfresh(QStringLiteral("SendMessageA"));
    EXPECT_EQ(page->foundList()->count(), 0);
    EXPECT_EQ(page->detailsPane()->text(), QString()) << "no details of a hit no longer listed";
    status = statusOnceCounted();
    const int inFull =
        scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE Statement LIKE ?"),
               {QStringLiteral("*SendMessageA*")})
            .toInt();
    ASSERT_GE(inFull, 1);
    EXPECT_EQ(
        status,
        inFull == 1
            ? QStringLiteral("1 declaration has 'SendMessageA' in its full text")
            : QStringLiteral("%1 declarations have 'SendMessageA' in their full text").arg(inFull))
        << status.toStdString();
    EXPECT_TRUE(modals.seen().empty());

    // In the declarations, the exact name is the current row, in sight,
    // and the details show it; Enter in the list adds it.
    pickType(ApiType::Declares);
    typeAfresh(QStringLiteral("sendmessage"));
    ASSERT_EQ(page->foundList()->count(), declares);
    EXPECT_GT(page->foundList()->currentIndex().row(), 0);
    EXPECT_EQ(currentName(), QStringLiteral("SendMessage"));
    EXPECT_TRUE(page->detailsPane()->text().startsWith(
        QStringLiteral("SendMessage in Windows API, from the Windows headers")))
        << page->detailsPane()->text().toStdString();
    // The long declaration shows whole at the window's first size.
    const auto* view = page->detailsPane()->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_LE(view->document()->size().height(), view->viewport()->height());
    EXPECT_FALSE(page->foundList()->visualRect(page->foundList()->currentIndex()).isEmpty());
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));

    // Ctrl+C hands on the declaration in each code, and the hit stays.
    QTest::keyClick(page->findBox(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), page->foundList());
    const struct {
        CodeFor code;
        const char* holds;
        const char* status;
    } cases[] = {
        {CodeFor::Vba7, "Declare PtrSafe Function SendMessage Lib \"user32\"",
         "1 item copied for 64-bit (VBA7); 1 checked against the Windows API reference"},
        {CodeFor::Vba7AndOlder, "#If VBA7 Then",
         "1 item copied for VBA7 and Older; 1 checked against the Windows API reference"},
        {CodeFor::AsImported, "Declare PtrSafe Function SendMessage Lib \"user32\"",
         "1 item copied as imported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codeForText(c.code).toStdString());
        pick(page->codeBox(), codeForText(c.code));
        page->foundList()->setFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(page->foundList(), QKeySequence::Copy);
        EXPECT_TRUE(clipboard().contains(QLatin1String(c.holds))) << clipboard().toStdString();
        EXPECT_TRUE(clipboard().contains(QStringLiteral("SendMessage")));
        EXPECT_FALSE(clipboard().contains(QStringLiteral("SendMessageW")));
        EXPECT_EQ(page->status(), QLatin1String(c.status));
    }
    EXPECT_EQ(page->foundList()->count(), declares);
    EXPECT_EQ(page->copyList()->count(), 0);
    QTest::keyClick(page->foundList(), Qt::Key_Return);
    EXPECT_EQ(page->copiedNames(), QStringList{QStringLiteral("SendMessage")});
}

// Ctrl+C in the copy list copies the selected entry, in Find This its text.
TEST_F(FirstUse, CtrlCCopiesFromEitherListAndFindThisKeepsItsOwn) {
    addKernel();
    pickType(ApiType::Declares);
    pick(page->codeBox(), codeForText(CodeFor::AsImported));
    page->withUsedBox()->setChecked(false);
    search(QStringLiteral("Get"));
    ASSERT_GE(page->foundList()->count(), 2);
    page->addAllButton()->click();
    form->setListIndex(page->copyList(), 1);
    const Hit second = page->copiedHits().hit(1);
    page->copyList()->setFocus();
    QTest::keySequence(page->copyList(), QKeySequence::Copy);
    EXPECT_EQ(clipboard(), second.statement + QStringLiteral("\r\n"));
    EXPECT_EQ(page->status(), QStringLiteral("1 item copied as imported"));

    // The Copy button says the same of the whole list.
    page->copyButton()->click();
    EXPECT_EQ(page->status(),
              QStringLiteral("%1 items copied as imported").arg(page->copyList()->count()));

    page->findBox()->setText(QStringLiteral("GetTick"));
    page->findBox()->setFocus();
    page->findBox()->selectAll();
    QTest::keySequence(page->findBox(), QKeySequence::Copy);
    EXPECT_EQ(clipboard(), QStringLiteral("GetTick"));
}

// Escape empties Find This when no job runs; Down and Page Down go to the hits.
TEST_F(FirstUse, EscapeClearsAndDownGoesToTheHits) {
    addKernel();
    pickType(ApiType::Declares);
    typeAfresh(QStringLiteral("GetVer"));
    ASSERT_EQ(page->foundList()->count(), 1);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown}) {
        page->findBox()->setFocus();
        QTest::keyClick(page->findBox(), key);
        EXPECT_EQ(QApplication::focusWidget(), page->foundList());
        EXPECT_EQ(page->foundList()->selectedRows(), std::vector<int>{0});
    }
    page->findBox()->setFocus();
    QTest::keyClick(page->findBox(), Qt::Key_Escape);
    EXPECT_TRUE(page->findBox()->text().isEmpty());
    EXPECT_EQ(page->foundList()->count(), 1);
    EXPECT_TRUE(modals.seen().empty());
}

} // namespace
