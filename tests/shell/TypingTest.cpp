// Search as you type: the keys in Find This search, the list ends in the
// hits of the whole text, and typing never shows a dialog.

#include "database/Schema.h"
#include "search/SearchQuery.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/SearchLibraries.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class Typing : public MainWindowTest {
protected:
    void addLibraries() {
        addLibrary(QStringLiteral("Kernel"), kernelItems());
        addLibrary(QStringLiteral("Extras"), extrasItems());
        reload();
        pickType(ApiType::Declares);
    }
    void pickLibrary(const QString& name) {
        const int index = page->libraryBox()->findText(name);
        ASSERT_GE(index, 0);
        form->setListIndex(page->libraryBox(), index);
    }
    // The list and its caption after an explicit search of the text.
    QStringList searched(const QString& text) {
        page->findBox()->setText(text);
        clickSearch();
        return page->found() << caption();
    }
    QStringList shown() const { return page->found() << caption(); }
    QString caption() const { return page->foundFrame()->title(); }
    // Keys as the user presses them, into an emptied Find This.
    void type(const QString& text, bool waitEachSearch, bool keepText = false) {
        form->activateWindow();
        page->findBox()->setFocus();
        if (!keepText)
            page->findBox()->clear();
        for (const QChar c : text) {
            QTest::keyClick(page->findBox(), c.toLatin1());
            if (waitEachSearch)
                waitForSearch();
        }
    }
};

// Each key supersedes the search of the one before; what stays listed is
// the whole text's, counted, whether the keys come faster than the searches
// or each search ends before the next key.
TEST_F(Typing, LetterByLetterEndsInTheHitsOfTheWholeText) {
    addLibraries();
    const QString text = QStringLiteral("GetVer");
    const QStringList whole = searched(text);
    ASSERT_EQ(whole.size(), 2);
    ASSERT_EQ(whole.last(), QStringLiteral("1 Items &Found."));
    const QStringList first = searched(text.left(1));
    ASSERT_GT(first.size(), whole.size());
    for (const bool waitEachSearch : {false, true}) {
        SCOPED_TRACE(waitEachSearch ? "each search ended before the next key"
                                    : "keys faster than the searches");
        form->btnClearFind_Click();
        type(text, waitEachSearch);
        waitForSearch();
        EXPECT_EQ(page->findBox()->text(), text);
        EXPECT_EQ(shown(), whole);
        EXPECT_TRUE(page->addAllButton()->isEnabled());
    }
    // The keys that take letters away search as well.
    for (int i = 1; i < text.size(); ++i)
        QTest::keyClick(page->findBox(), Qt::Key_Backspace);
    waitForSearch();
    EXPECT_EQ(shown(), first);
    EXPECT_TRUE(modals.seen().empty());
}

// Text the window would refuse to search, or cannot: typing leaves the list
// and its count empty and shows nothing; Enter then tells why, as Search does.
TEST_F(Typing, RefusedTextShowsNoDialogUntilEnter) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString typed;
        int backspaces;
        bool keepText;
        const char* toldAtEnter;
    } cases[] = {
        {"no library", [] {}, QStringLiteral("Get"), 0, false, "Sorry, Can't do a search"},
        {"a constant's text erased",
         [this] {
             addLibraries();
             pickType(ApiType::Constants);
         },
         QStringLiteral("MAX"), 3, false, "Sorry, I need some text to search by!"},
        {"a declaration's text erased over every DLL",
         [this] {
             pickType(ApiType::Declares);
             pickLibrary(QStringLiteral("Kernel"));
             ASSERT_EQ(page->dllBox()->currentText(), QStringLiteral("ALL"));
         },
         QStringLiteral("Get"), 3, false, "Please enter some text to search"},
        {"a text longer than a pattern holds",
         [this] {
             // The list holds hits of a shorter text first.
             searched(QStringLiteral("Get"));
             ASSERT_GT(page->foundList()->count(), 0);
             page->findBox()->setText(QString(kMaxPatternLength, QLatin1Char('e')));
         },
         QStringLiteral("e"), 0, true, "The search text is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        modals.clearSeen();
        type(c.typed, false, c.keepText);
        waitForSearch();
        for (int i = 0; i < c.backspaces; ++i)
            QTest::keyClick(page->findBox(), Qt::Key_Backspace);
        waitForSearch();
        EXPECT_TRUE(modals.seen().empty());
        EXPECT_EQ(page->foundList()->count(), 0);
        EXPECT_EQ(caption(), QStringLiteral("&Found Items List"));
        EXPECT_FALSE(page->addAllButton()->isEnabled());
        EXPECT_EQ(page->status(), QStringLiteral("Ready..."));

        // The question of the missing library is declined.
        modals.answerMessage(vb::vbNo);
        QTest::keyClick(page->findBox(), Qt::Key_Return);
        waitForSearch();
        ASSERT_EQ(modals.messages().size(), 1u);
        EXPECT_TRUE(modals.messages()[0].text.contains(QLatin1String(c.toldAtEnter)))
            << modals.messages()[0].text.toStdString();
        EXPECT_EQ(modals.pending(), 0);
    }
}

// Enter does not wait for the pause of typing: the search starts with the
// key, shows its progress, and ends in the text's hits.
TEST_F(Typing, EnterSearchesAtOnce) {
    addLibraries();
    const QStringList whole = searched(QStringLiteral("GetVer"));
    form->btnClearFind_Click();
    type(QStringLiteral("GetVer"), false);
    QTest::keyClick(page->findBox(), Qt::Key_Return);
    EXPECT_TRUE(page->status() == QStringLiteral("Searching...") || shown() == whole)
        << page->status().toStdString();
    waitForSearch();
    EXPECT_EQ(shown(), whole);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_TRUE(modals.seen().empty());
}

} // namespace

namespace {

// In a large file the first letter's walk of many names lists its first
// hits at once, uncounted, and the whole result after them; a row the user
// went to meanwhile stays the current one.
TEST_F(Typing, ALargeFileListsTheFirstHitsFirst) {
    const int bulk = addLibrary(QStringLiteral("Bulk"), {});
    addBulkConstants(bulk, 60000);
    reload();
    pickType(ApiType::Constants);
    int resets = 0;
    int firstRows = 0;
    QString firstCaption;
    bool movedBeforeTheWhole = false;
    QObject::connect(&page->foundHits(), &QAbstractItemModel::modelReset, [&] {
        if (++resets == 1) {
            firstRows = page->foundHits().count();
            // The user goes down a few rows once the first hits are shown.
            QTimer::singleShot(0, form, [&] {
                if (resets == 1) {
                    form->setListIndex(page->foundList(), 5);
                    movedBeforeTheWhole = true;
                }
            });
        } else if (resets == 2) {
            firstCaption = caption();
        }
    });
    type(QStringLiteral("B"), true);
    EXPECT_EQ(resets, 2);
    EXPECT_GE(firstRows, 100);
    EXPECT_LT(firstRows, 60000);
    EXPECT_EQ(firstCaption, QStringLiteral("&Found Items List")) << "uncounted until the whole";
    EXPECT_EQ(page->foundHits().count(), 60000);
    EXPECT_TRUE(caption().startsWith(QStringLiteral("60000 ")));
    // The whole result came before the user could move only on a slow machine.
    if (movedBeforeTheWhole) {
        EXPECT_EQ(page->foundList()->currentIndex().row(), 5);
    }
}

} // namespace
