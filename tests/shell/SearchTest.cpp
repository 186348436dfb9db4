/*
 * Drives searches through the window's widgets and compares the found list, caption, status,
 * buttons, focus and message boxes with fixed expectations; one test checks the query builder
 * alone, without a window. The fixture stores two libraries before each test, so the expected
 * names and counts rest on its rows. A test first picks library, type, column and match, because
 * these picks decide the query, and then searches. Searches run aside from the window's thread, so
 * hits are read after search() or an explicit wait, while a plain click on the button lets a test
 * look at a search still running.
 */
#include "database/Catalog.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/ui/Environment.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
#include "shell/FoundPanel.h"
#include "shell/SearchController.h"
#include "shell/SearchPanel.h"
#include "shell/frmAPI.h"
#include "support/SearchWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Must equal the entry's text letter for letter: findText gives -1 for a text the box does not
// hold, and setCurrentIndex(-1) would leave no library chosen.
const QString kAllLibraries = QStringLiteral("All Libaries");
const QString kSearching = QStringLiteral("Searching...");

// The warnings Qt reports meanwhile (the model tester's among them).
class CapturedWarnings {
public:
    // The list is shared by all objects of this class, so it is emptied first; texts of an earlier
    // capture would otherwise fail a later test.
    CapturedWarnings() {
        store().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and reaches
        // the list through the static store(). The handler it replaces is returned and kept for
        // the destructor.
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Debug and info texts are dropped, the rest is kept. Nothing is passed on to the
                // former handler, so these texts are not printed while the capture lasts.
                if (type != QtDebugMsg && type != QtInfoMsg)
                    store() << text;
            });
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests get their former
    // handler back.
    ~CapturedWarnings() { qInstallMessageHandler(previous_); }
    // A copy would put the former handler back a second time, perhaps over one installed since.
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;
    QStringList texts() const { return store(); }

private:
    // A local static is built at its first use and outlives every capture, so the handler cannot
    // write to a list already destroyed.
    static QStringList& store() {
        static QStringList texts;
        return texts;
    }
    QtMessageHandler previous_ = nullptr;
};

// Takes its list by value, so the caller's order stays as it was. For expectations that are about
// which entries are there, not about their order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

// With all libraries chosen, the rows give five declarations, GetTickCount twice among them, once
// in each library. The tests below count on this: "e" finds 5 and "Get" finds 3.
class Search : public SearchWindowTest {
protected:
    void SetUp() override {
        SearchWindowTest::SetUp();
        addTwoLibraries();
    }

    // The search options: type, column and match by their entries' values.
    void options(ApiType type, SearchColumn column = SearchColumn::Name,
                 SearchMatch match = SearchMatch::AnyPart) {
        pick(page->typeBox(), type);
        pick(page->findInBox(), column);
        pick(page->matchBox(), match);
    }

    // Counts statements of every type and library, so a before and after comparison shows a row
    // lost anywhere in the table.
    int rowCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toInt(); }
};

// Needs no window or database: it checks which conditions get into the SQL and that the values
// stand beside it in the order text, library, type, DLL.
TEST(SearchQueryText, ValuesAreBoundAndConditionsFollowTheOptions) {
    SearchOptions o;
    // The apostrophe would end a string literal if the text were pasted into the SQL, and the rest
    // would be read as a condition that is true for each row.
    o.text = QStringLiteral("x' OR '1'='1");
    o.libraryId = 7;
    o.apiType = ApiType::Declares;
    o.dll = QStringLiteral("user32");
    SearchQuery q = buildSearchQuery(o);
    EXPECT_FALSE(q.sql.contains(QLatin1String("OR '1'")));
    EXPECT_FALSE(q.sql.contains(QLatin1String("user32")));
    // Any part puts a star on both sides of the text. One DLL gives two values, since it may be
    // stored with or without its ending: user32 and user32.dll. That makes five values in all.
    EXPECT_EQ(q.params,
              (dao::Params{QStringLiteral("*x' OR '1'='1*"), 7, apiTypeId(ApiType::Declares),
                           QStringLiteral("user32"), QStringLiteral("user32.dll")}));

    // All libraries, all DLLs, another type, start of word on the statement.
    o.libraryId = std::nullopt;
    // An unset option drops its condition together with its value. Without library and DLL, five
    // values shrink to two: text and type.
    o.dll = std::nullopt;
    o.match = SearchMatch::StartOfWord;
    o.column = SearchColumn::Statement;
    q = buildSearchQuery(o);
    EXPECT_TRUE(q.sql.contains(QLatin1String("Statement LIKE ?")));
    // Start of word leaves out the leading star, so the text must stand at the very beginning of
    // the column's value.
    EXPECT_EQ(q.params,
              (dao::Params{QStringLiteral("x' OR '1'='1*"), apiTypeId(ApiType::Declares)}));
    o.apiType = ApiType::Constants;
    o.dll = QStringLiteral("kernel32");
    // A DLL counts for declarations only. It is set again here, yet for constants just the text
    // and the type are bound.
    EXPECT_EQ(buildSearchQuery(o).params.size(), 2u);
}

TEST_F(Search, FindsByNameOrderedByNameWithItemIds) {
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    EXPECT_EQ(page->foundNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    // Looks up the id behind each shown row by its whole text of name, library and statement,
    // since the name alone cannot tell the two GetTickCount rows apart.
    std::vector<int> ids;
    for (int i = 0; i < page->foundList()->count(); ++i) {
        const QString line = page->found()[i];
        ids.push_back(scalar(QStringLiteral("SELECT id FROM APIStatements, Libraries WHERE "
                                            "APIStatements.LibID = Libraries.LibID AND "
                                            "DisplayName || '\t' || Library || '\t' || Statement "
                                            "= ?"),
                             {line})
                          .toInt());
    }
    // Both lists are in row order, so an id attached to the wrong row fails here even if the set
    // of ids is right.
    EXPECT_EQ(itemData(page->foundList()), ids);
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("5 Items &Found."));
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_TRUE(modals.seen().empty());
    // No hit is named "e": the first is the current row, which Add takes.
    EXPECT_TRUE(page->clearFoundButton()->isEnabled());
    EXPECT_TRUE(page->addAllButton()->isEnabled());
    EXPECT_EQ(page->foundList()->selectedRows(), std::vector<int>{0});
    EXPECT_TRUE(page->addButton()->isEnabled());
}

// The search runs off the window's thread: the window shows it running,
// and a search started meanwhile supersedes it.
TEST_F(Search, ASearchRunsAsideAndANewerOneSupersedesIt) {
    // Enough constants that reading every statement takes a while.
    addBulkConstants(kernel, 60000);

    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Constants, SearchColumn::Statement);
    page->findBox()->setText(QStringLiteral("BULK*9?9?"));
    // Clicked directly and not through search(), which returns only when the hits are in; the next
    // three checks must see the search still running.
    page->searchButton()->click();
    EXPECT_TRUE(form->searching());
    EXPECT_TRUE(IsHourglass());
    EXPECT_EQ(page->status(), kSearching);

    // Enter in the search text searches as the button does.
    options(ApiType::Declares);
    form->activateWindow();
    page->findBox()->setFocus();
    page->findBox()->setText(QStringLiteral("GetTick"));
    QTest::keyClick(page->findBox(), Qt::Key_Return);
    waitForSearch();
    // Only the newer search's hits may show; a late result of the first one would bring BULK names
    // into the list.
    EXPECT_EQ(page->foundNames(), QStringList(2, QStringLiteral("GetTickCount")));
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("2 Items &Found."));
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_TRUE(modals.seen().empty());
    EXPECT_TRUE(page->addAllButton()->isEnabled());
}

// A second search window beside the main one is its own runner, search
// panel, found panel and controller on the same database: neither window's
// searches reach the other's found list or status.
TEST_F(Search, ASecondSearchWindowKeepsItsHitsApart) {
    // The order of these locals matters. They are destroyed in reverse: first the controller, then
    // the window with the two panels it owns as their parent, and last the runner that panel and
    // controller refer to.
    SearchRunner runner(context);
    QWidget window;
    auto* panel = new SearchPanel(context, runner, &window);
    auto* found = new FoundPanel(&window);
    SearchController controller(context, runner, *panel, *found);
    QObject::connect(panel, &SearchPanel::textEdited, &controller, &SearchController::textEdited);
    QObject::connect(panel, &SearchPanel::searchClicked, &controller, &SearchController::search);
    const Catalog catalog(context.database());
    panel->fillFindIn();
    panel->fillMatch();
    panel->fillLibraries(catalog.libraries(), catalog.changeStamp());
    panel->fillTypes(catalog.apiTypes());
    const SearchPanelsPage second(window);
    second.libraryBox()->setCurrentIndex(second.libraryBox()->findText(kAllLibraries));
    second.typeBox()->setCurrentIndex(second.typeBox()->findData(apiTypeId(ApiType::Constants)));
    // The DLL list depends on the chosen library and is empty for all libraries, so it is filled
    // after the choices above.
    panel->fillDlls();
    panel->enableSearch();
    const QStringList kMaxNames = {QStringLiteral("MAXIMUM_WAIT"), QStringLiteral("MAX_PATH")};
    // The second controller is local to this test, so it gets a wait of its own. qWaitFor keeps
    // handling events meanwhile, which lets results reach the window; after 60000 ms the test
    // fails instead of hanging.
    const auto waitForSecond = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.searching(); }, 60000));
    };

    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    // Both at once: Search in the main window, and typing in the second,
    // each searched on its own runner into its own list.
    page->setFindText(QStringLiteral("GetTick"));
    page->searchButton()->click();
    // Typed key by key, because a line edit emits textEdited for a user's input and not for
    // setText. Each letter may start a search, and the wait below is for the last of them.
    QTest::keyClicks(second.findBox(), QStringLiteral("MAX"));
    waitForSearch();
    waitForSecond();
    EXPECT_EQ(page->foundNames(), QStringList(2, QStringLiteral("GetTickCount")));
    // Sorted because the orders differ: the list puts MAX_PATH first, while a plain sort compares
    // I (73) with _ (95) and puts MAXIMUM_WAIT first.
    EXPECT_EQ(sorted(second.foundNames()), kMaxNames);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));

    // And the other way: the main window's searches leave the second's list.
    search(QStringLiteral("Beep"));
    EXPECT_EQ(page->foundNames(), QStringList{QStringLiteral("Beep")});
    EXPECT_EQ(sorted(second.foundNames()), kMaxNames);

    // Search in the second window, with nothing found: only its list empties.
    second.findBox()->setText(QStringLiteral("NoSuchConstant"));
    second.searchButton()->click();
    waitForSecond();
    EXPECT_EQ(second.foundList()->count(), 0);
    EXPECT_EQ(page->foundNames(), QStringList{QStringLiteral("Beep")});
    EXPECT_TRUE(modals.seen().empty());
}

// The hit model keeps Qt's rules of a model while searches fill it, refill
// it and empty it, and while entries move to the copy list.
TEST_F(Search, TheHitModelKeepsTheModelRules) {
    // Installed before the testers are made, since a tester already checks its model when it is
    // constructed.
    const CapturedWarnings warnings;
    // In this mode a broken rule becomes a Qt warning, which the capture above collects; the Qt
    // Test mode would report to a framework that does not run this test.
    QAbstractItemModelTester findTester(&page->foundHits(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester copyTester(&page->copiedHits(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    ASSERT_EQ(page->foundList()->count(), 5);
    search(QStringLiteral("Get"));
    ASSERT_EQ(page->foundList()->count(), 3);
    // Rows 0 and 2 are not neighbours, so the model cannot announce their removal as one range.
    // One of three hits stays, and Add All then brings the copy list to 3.
    select(page->foundList(), {0, 2});
    page->addButton()->click();
    EXPECT_EQ(page->foundList()->count(), 1);
    page->addAllButton()->click();
    EXPECT_EQ(page->copyList()->count(), 3);
    search(QStringLiteral("NoSuchName"));
    EXPECT_EQ(page->foundList()->count(), 0);
    // Fills the list again, so that the Clear below has rows to remove.
    search(QStringLiteral("e"));
    page->clearFoundButton()->click();
    page->clearCopyButton()->click();
    // Compared with an empty list instead of checking for emptiness, so a failure prints the
    // warnings themselves.
    EXPECT_EQ(warnings.texts(), QStringList());
}

TEST_F(Search, AllLibrariesNameTheirLibrariesInTheirColumn) {
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("GetTick"));
    // Both rows have the same name, so ordering by name does not settle which comes first; sorting
    // puts Extras before Kernel.
    EXPECT_EQ(
        sorted(page->found()),
        (QStringList{
            QStringLiteral("GetTickCount\tExtras\tDeclare Function GetTickCount Lib \"winmm\" () "
                           "As Long"),
            QStringLiteral("GetTickCount\tKernel\tDeclare Function GetTickCount Lib \"kernel32\" "
                           "() As Long")}));
    // The table's columns: name, DLL and library, under their headers.
    const QAbstractItemModel* table = page->foundList()->model();
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            shown << table->index(row, column).data().toString();
    // Two rows of three cells, sorted as one list of six, capitals before small letters. This
    // shows which texts appear, not in which column; the DLL column is checked by itself at the
    // end.
    EXPECT_EQ(sorted(shown), (QStringList{QStringLiteral("Extras"), QStringLiteral("GetTickCount"),
                                          QStringLiteral("GetTickCount"), QStringLiteral("Kernel"),
                                          QStringLiteral("kernel32"), QStringLiteral("winmm")}));
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("DLL"),
                              QStringLiteral("Library")};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(table->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_TRUE(page->foundList()->isColumnHidden(HitListModel::TypeColumn));

    pick(page->libraryBox(), QStringLiteral("Kernel"));
    pick(page->dllBox(), QStringLiteral("ALL"));
    search(QStringLiteral("GetTick"));
    EXPECT_EQ(page->found(),
              QStringList{QStringLiteral("GetTickCount\tKernel\tDeclare Function GetTickCount Lib "
                                         "\"kernel32\" () As Long")});
    // The pointer taken before the last search still serves, because a search refills the same
    // model and does not replace it.
    EXPECT_EQ(table->index(0, HitListModel::DllColumn).data().toString(),
              QStringLiteral("kernel32"));
}

// Text of spaces alone counts as no text. Constants and types then ask for text and move the focus
// there; declarations of one library without a chosen DLL get the other message, and the focus
// stays.
TEST_F(Search, ValidationMessagesAndFocus) {
    const struct {
        QString library;
        ApiType type;
        QString text;
        QString message;
        bool focusToText;
    } cases[] = {
        {QStringLiteral("Kernel"), ApiType::Constants, QString(),
         QStringLiteral("Sorry, I need some text to search by!"), true},
        {QStringLiteral("Kernel"), ApiType::Types, QStringLiteral("   "),
         QStringLiteral("Sorry, I need some text to search by!"), true},
        {QStringLiteral("Kernel"), ApiType::Declares, QStringLiteral("  "),
         QStringLiteral(
             "Please enter some text to search, or select a DLL from the drop down list!"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        pick(page->libraryBox(), c.library);
        options(c.type);
        // A marker the window does not write itself, so any change of the status by the refused
        // search shows.
        page->statusLabel()->setText(QStringLiteral("untouched"));
        form->activateWindow();
        // The focus starts outside the search text, otherwise a move to it could not be told from
        // no move at all.
        page->matchBox()->setFocus();
        modals.clearSeen();
        search(c.text);
        // Stops the test if no box came up, since the next lines read the first entry.
        ASSERT_EQ(modals.seen().size(), 1u);
        EXPECT_EQ(modals.seen()[0].text, c.message);
        EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
        // The cast gives both branches of the conditional a common pointer type.
        EXPECT_EQ(QApplication::focusWidget(),
                  c.focusToText ? static_cast<QWidget*>(page->findBox()) : page->matchBox());
        // The command ends before anything else changes.
        EXPECT_EQ(page->status(), QStringLiteral("untouched"));
        // The caption from before any search. The cases share one window, so this also fails if an
        // earlier case changed it.
        EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("  &Found Items"));
    }
}

// Declarations may be listed without text when something else bounds the search: a chosen DLL, or
// the choice of all libraries.
TEST_F(Search, EmptyTextWithOneDllOrAllLibrariesListsDeclarations) {
    pick(page->libraryBox(), QStringLiteral("Kernel"));
    options(ApiType::Declares);
    pick(page->dllBox(), QStringLiteral("kernel32"));
    search(QString());
    EXPECT_EQ(page->foundNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetVersion")}));

    pick(page->libraryBox(), kAllLibraries);
    // With all libraries there is no DLL to choose, so the kernel32 picked above no longer narrows
    // the search and all five declarations come back.
    ASSERT_EQ(page->dllBox()->count(), 0);
    search(QString());
    EXPECT_EQ(page->foundNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    EXPECT_TRUE(modals.seen().empty());
}

// The text is searched untrimmed: " Beep " is found inside a statement, but " Beep" in no name.
// Start of word means the start of the whole value: "Function" finds nothing though it stands
// second in the statements, while "get" finds three names whatever their case.
TEST_F(Search, PatternKeepsSpacesApostrophesAndTheMatchRule) {
    pick(page->libraryBox(), kAllLibraries);
    const struct {
        ApiType type;
        SearchColumn column;
        SearchMatch match;
        QString text;
        QStringList expected;
    } cases[] = {
        {ApiType::Constants,
         SearchColumn::Name,
         SearchMatch::AnyPart,
         QStringLiteral("O'B"),
         {QStringLiteral("O'BRIEN")}},
        {ApiType::Constants,
         SearchColumn::Statement,
         SearchMatch::AnyPart,
         QStringLiteral("It's"),
         {QStringLiteral("O'BRIEN")}},
        {ApiType::Declares, SearchColumn::Name, SearchMatch::AnyPart, QStringLiteral(" Beep"), {}},
        {ApiType::Declares,
         SearchColumn::Statement,
         SearchMatch::AnyPart,
         QStringLiteral(" Beep "),
         {QStringLiteral("Beep")}},
        {ApiType::Declares, SearchColumn::Name, SearchMatch::AnyPart, QStringLiteral("Tick "), {}},
        {ApiType::Declares,
         SearchColumn::Statement,
         SearchMatch::StartOfWord,
         QStringLiteral("Declare Function Get"),
         {QStringLiteral("GetTickCount"), QStringLiteral("GetTickCount"),
          QStringLiteral("GetVersion")}},
        {ApiType::Declares,
         SearchColumn::Statement,
         SearchMatch::StartOfWord,
         QStringLiteral("Function"),
         {}},
        {ApiType::Declares,
         SearchColumn::Name,
         SearchMatch::StartOfWord,
         QStringLiteral("get"),
         {QStringLiteral("GetTickCount"), QStringLiteral("GetTickCount"),
          QStringLiteral("GetVersion")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        options(c.type, c.column, c.match);
        search(c.text);
        EXPECT_EQ(page->foundNames(), c.expected);
    }
    EXPECT_TRUE(modals.seen().empty());
}

// Percent sign and underscore stand for themselves here, so "%" finds PCT100% alone. The wildcards
// are others: "M?X" fits the MAX of two names, "[*]" means a real star, and "T#" a T followed by a
// digit, as in PCT100%.
TEST_F(Search, SqlCharactersFindWhatThePatternMeansAndChangeNothing) {
    pick(page->libraryBox(), kAllLibraries);
    // Taken before the searches, so the check at the end shows whether one of the texts ran as a
    // statement and removed rows.
    const int rows = rowCount();
    const struct {
        SearchColumn column;
        QString text;
        QStringList expected;
    } cases[] = {
        {SearchColumn::Name, QStringLiteral("%"), {QStringLiteral("PCT100%")}},
        {SearchColumn::Name,
         QStringLiteral("_"),
         {QStringLiteral("MAX_PATH"), QStringLiteral("MAXIMUM_WAIT"),
          QStringLiteral("SELECT_ALL")}},
        {SearchColumn::Statement, QStringLiteral("\"It"), {QStringLiteral("O'BRIEN")}},
        {SearchColumn::Statement, QStringLiteral("; DROP TABLE"), {QStringLiteral("SELECT_ALL")}},
        {SearchColumn::Name, QStringLiteral("' OR '1'='1"), {}},
        {SearchColumn::Name, QStringLiteral("'; DELETE FROM APIStatements; --"), {}},
        // The engine's own wildcards are the user's to use.
        {SearchColumn::Name,
         QStringLiteral("M?X"),
         {QStringLiteral("MAX_PATH"), QStringLiteral("MAXIMUM_WAIT")}},
        {SearchColumn::Name, QStringLiteral("[*]"), {QStringLiteral("STAR*")}},
        {SearchColumn::Name, QStringLiteral("T#"), {QStringLiteral("PCT100%")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        options(ApiType::Constants, c.column);
        search(c.text);
        EXPECT_EQ(page->foundNames(), c.expected);
    }
    EXPECT_TRUE(modals.seen().empty());
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 2);
}

TEST_F(Search, ZeroHitsEmptyTheListAndDisableItsButtons) {
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    // Fills the list first, so the search without hits has something to empty and enabled buttons
    // to turn off.
    search(QStringLiteral("Get"));
    ASSERT_EQ(page->foundList()->count(), 3);
    search(QStringLiteral("NoSuchName"));
    EXPECT_EQ(page->foundList()->count(), 0);
    // A search that found nothing shows a count of 0, unlike the Clear button, which brings back
    // the caption without a number.
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("0 Items &Found."));
    EXPECT_FALSE(page->clearFoundButton()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->addAllButton()->isEnabled());
}

TEST_F(Search, MalformedPatternOrClosedDatabaseLeavesTheListsAsTheyWere) {
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("Get"));
    const QStringList before = page->found();
    const QString caption = page->foundFrame()->title();

    // The bracket opens a set of characters that is not closed, so the pattern cannot be
    // evaluated. The user gets one message, and the former hits stay.
    search(QStringLiteral("[abc"));
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
    // Only some text is asked for; the wording is not fixed by this test.
    EXPECT_FALSE(modals.seen()[0].text.isEmpty());
    EXPECT_EQ(page->found(), before);
    EXPECT_EQ(page->foundFrame()->title(), caption);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());

    modals.clearSeen();
    // Now the search fails for a reason outside the pattern. The result must be the same: one
    // message, old hits, status and pointer back to normal.
    context.database().Close();
    search(QStringLiteral("Beep"));
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
    EXPECT_EQ(page->found(), before);
    EXPECT_EQ(page->foundFrame()->title(), caption);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    // The old hits are still listed, so Add All must still be offered.
    EXPECT_TRUE(page->addAllButton()->isEnabled());
}

TEST_F(Search, MoreThan32767HitsAreAllListed) {
    // Just above the largest signed 16-bit number, 32767. A count or row kept in 16 bits would
    // wrap to 33000 - 65536 = -32536.
    constexpr int count = 33000;
    addBulkConstants(kernel, count);
    pick(page->libraryBox(), QStringLiteral("Kernel"));
    options(ApiType::Constants);
    search(QStringLiteral("BULK_"));
    EXPECT_TRUE(modals.seen().empty());
    // Stops the test on a wrong count, because last() below must not be called on an empty list.
    ASSERT_EQ(page->foundList()->count(), count);
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("33000 Items &Found."));
    // The numbers run from 0, so 32999 in the last row shows that the end of the list was not cut
    // off.
    EXPECT_EQ(page->foundNames().last(), QStringLiteral("BULK_32999"));
}

TEST_F(Search, FoundListClickDoubleClickAndClear) {
    pick(page->libraryBox(), kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    page->removeButton()->setEnabled(true); // a button the found list's Click leaves alone
    select(page->foundList(), {1});
    EXPECT_TRUE(page->addButton()->isEnabled());
    EXPECT_TRUE(page->clearFoundButton()->isEnabled());
    EXPECT_TRUE(page->removeButton()->isEnabled());

    // A double click selects the entry it hits and adds the selection.
    page->foundList()->clearSelection();
    // Row 3 of Beep, GetTickCount, GetTickCount, GetVersion, MessageBoxA, hence the GetVersion
    // expected in the copy list.
    const QModelIndex fourth = page->foundList()->model()->index(3, 0);
    // Must come before visualRect: a row scrolled out of view would give a point outside the
    // viewport, and the clicks would miss it.
    page->foundList()->scrollTo(fourth);
    const QRect hit = page->foundList()->visualRect(fourth);
    // An item view receives its mouse events on the viewport, and the row's rectangle is in the
    // viewport's coordinates.
    QTest::mouseClick(page->foundList()->viewport(), Qt::LeftButton, {}, hit.center());
    QTest::mouseDClick(page->foundList()->viewport(), Qt::LeftButton, {}, hit.center());
    EXPECT_EQ(page->copiedNames(), QStringList{QStringLiteral("GetVersion")});
    EXPECT_EQ(page->foundList()->count(), 4);

    // Without a selection a double click does nothing.
    page->foundList()->clearSelection();
    // The handler is called directly, since a real double click on a row would select that row
    // first.
    form->lstFind_DblClick();
    EXPECT_EQ(page->copyList()->count(), 1);

    page->clearFoundButton()->click();
    EXPECT_EQ(page->foundList()->count(), 0);
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("&Found Items List"));
    EXPECT_FALSE(page->clearFoundButton()->isEnabled());
    EXPECT_FALSE(page->addAllButton()->isEnabled());
    // Clear empties the found list only. The entry added above is still in the copy list, so Copy
    // stays enabled.
    EXPECT_TRUE(page->copyButton()->isEnabled());
}

// Adds no library, so Search cannot run and offers an import instead.
class SearchWithoutLibraries : public SearchWindowTest {};

TEST_F(SearchWithoutLibraries, OfferAnsweredNoChangesNothing) {
    // Put into the model by hand, as no search can fill it without a library. It lets the test
    // tell a list left alone from one that was emptied.
    page->foundHits().append(
        {Hit{0, QStringLiteral("kept"), QStringLiteral("x"), QStringLiteral("y")}});
    page->findBox()->setText(QStringLiteral("x"));
    page->searchButton()->click();
    ASSERT_EQ(modals.seen().size(), 1u);
    const SeenModal& offer = modals.seen()[0];
    EXPECT_EQ(offer.text,
              QStringLiteral("Sorry, Can't do a search without any Libabries available.  Please "
                             "press Ctrl+I to import a VB Text File as a library and try the "
                             "search again.  The file \"Win32api.txt\", located at the "
                             "VB4\\winapi directory is a good candidate.\r\nWould you like to "
                             "start the import process now?"));
    EXPECT_EQ(offer.style, vb::vbInformation | vb::vbYesNo);
    EXPECT_EQ(offer.title, QStringLiteral("Tramsel"));
    // The three texts of the hit joined by tabs, the same form the other tests compare.
    EXPECT_EQ(page->found(), QStringList{QStringLiteral("kept\tx\ty")});
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("  &Found Items"));
    EXPECT_EQ(page->findBox()->text(), QStringLiteral("x"));
    EXPECT_FALSE(IsHourglass());
}

TEST_F(SearchWithoutLibraries, OfferAnsweredYesStartsTheImport) {
    // The answer is set before the click, because the box is raised by the click itself. The test
    // above sets none.
    modals.answerMessage(vb::vbYes);
    page->findBox()->setText(QStringLiteral("x"));
    page->searchButton()->click();
    bool importAsked = false;
    // Looks through all boxes shown, since the offer itself is among them, and |= keeps a match
    // once it is found.
    for (const SeenModal& s : modals.seen())
        importAsked |= s.kind == ModalRequest::Kind::OpenFile &&
                       s.dialogTitle == QStringLiteral("Select File to Import.");
    EXPECT_TRUE(importAsked);
}
