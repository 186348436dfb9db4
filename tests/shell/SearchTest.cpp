#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/ui/Environment.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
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
const QString kAllLibraries = QStringLiteral("All Libaries");
const QString kSearching = QStringLiteral("Searching...");

// The warnings Qt reports meanwhile (the model tester's among them).
class CapturedWarnings {
public:
    CapturedWarnings() {
        store().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    store() << text;
            });
    }
    ~CapturedWarnings() { qInstallMessageHandler(previous_); }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;
    QStringList texts() const { return store(); }

private:
    static QStringList& store() {
        static QStringList texts;
        return texts;
    }
    QtMessageHandler previous_ = nullptr;
};

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

class Search : public SearchWindowTest {
protected:
    void SetUp() override {
        SearchWindowTest::SetUp();
        addTwoLibraries();
    }

    // The search options: type, column and match by their entries' values.
    void options(ApiType type, SearchColumn column = SearchColumn::Name,
                 SearchMatch match = SearchMatch::AnyPart) {
        pick(form->cboTypes, type);
        pick(form->cboSearch, column);
        pick(form->cboMatch, match);
    }

    int rowCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toInt(); }
};

TEST(SearchQueryText, ValuesAreBoundAndConditionsFollowTheOptions) {
    SearchOptions o;
    o.text = QStringLiteral("x' OR '1'='1");
    o.libraryId = 7;
    o.apiType = ApiType::Declares;
    o.dll = QStringLiteral("user32");
    SearchQuery q = buildSearchQuery(o);
    EXPECT_FALSE(q.sql.contains(QLatin1String("OR '1'")));
    EXPECT_FALSE(q.sql.contains(QLatin1String("user32")));
    EXPECT_EQ(q.params,
              (dao::Params{QStringLiteral("*x' OR '1'='1*"), 7, apiTypeId(ApiType::Declares),
                           QStringLiteral("user32"), QStringLiteral("user32.dll")}));

    // All libraries, all DLLs, another type, start of word on the statement.
    o.libraryId = std::nullopt;
    o.dll = std::nullopt;
    o.match = SearchMatch::StartOfWord;
    o.column = SearchColumn::Statement;
    q = buildSearchQuery(o);
    EXPECT_TRUE(q.sql.contains(QLatin1String("Statement LIKE ?")));
    EXPECT_EQ(q.params,
              (dao::Params{QStringLiteral("x' OR '1'='1*"), apiTypeId(ApiType::Declares)}));
    o.apiType = ApiType::Constants;
    o.dll = QStringLiteral("kernel32");
    EXPECT_EQ(buildSearchQuery(o).params.size(), 2u);
}

TEST_F(Search, FindsByNameOrderedByNameWithItemIds) {
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    EXPECT_EQ(names(form->lstFind),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    std::vector<int> ids;
    for (int i = 0; i < form->lstFind->count(); ++i) {
        const QString line = entries(form->lstFind)[i];
        ids.push_back(scalar(QStringLiteral("SELECT id FROM APIStatements, Libraries WHERE "
                                            "APIStatements.LibID = Libraries.LibID AND "
                                            "DisplayName || '\t' || Library || '\t' || Statement "
                                            "= ?"),
                             {line})
                          .toInt());
    }
    EXPECT_EQ(itemData(form->lstFind), ids);
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("5 Items &Found."));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_TRUE(modals.seen().empty());
    // No hit is named "e": the first is the current row, which Add takes.
    EXPECT_TRUE(form->btnClearFind->isEnabled());
    EXPECT_TRUE(form->BtnAddAll->isEnabled());
    EXPECT_EQ(form->lstFind->selectedRows(), std::vector<int>{0});
    EXPECT_TRUE(form->btnAdd->isEnabled());
}

// The search runs off the window's thread: the window shows it running,
// and a search started meanwhile supersedes it.
TEST_F(Search, ASearchRunsAsideAndANewerOneSupersedesIt) {
    // Enough constants that reading every statement takes a while.
    addBulkConstants(kernel, 60000);

    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Constants, SearchColumn::Statement);
    form->txtFind->setText(QStringLiteral("BULK*9?9?"));
    form->btnSearch->click();
    EXPECT_TRUE(form->searching());
    EXPECT_TRUE(IsHourglass());
    EXPECT_EQ(form->lblStatus->text(), kSearching);

    // Enter in the search text searches as the button does.
    options(ApiType::Declares);
    form->activateWindow();
    form->txtFind->setFocus();
    form->txtFind->setText(QStringLiteral("GetTick"));
    QTest::keyClick(form->txtFind, Qt::Key_Return);
    waitForSearch();
    EXPECT_EQ(names(form->lstFind), QStringList(2, QStringLiteral("GetTickCount")));
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("2 Items &Found."));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_TRUE(modals.seen().empty());
    EXPECT_TRUE(form->BtnAddAll->isEnabled());
}

// The hit model keeps Qt's rules of a model while searches fill it, refill
// it and empty it, and while entries move to the copy list.
TEST_F(Search, TheHitModelKeepsTheModelRules) {
    const CapturedWarnings warnings;
    QAbstractItemModelTester findTester(&form->findModel,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester copyTester(&form->copyModel,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    ASSERT_EQ(form->lstFind->count(), 5);
    search(QStringLiteral("Get"));
    ASSERT_EQ(form->lstFind->count(), 3);
    select(form->lstFind, {0, 2});
    form->btnAdd->click();
    EXPECT_EQ(form->lstFind->count(), 1);
    form->BtnAddAll->click();
    EXPECT_EQ(form->lstCopy->count(), 3);
    search(QStringLiteral("NoSuchName"));
    EXPECT_EQ(form->lstFind->count(), 0);
    search(QStringLiteral("e"));
    form->btnClearFind->click();
    form->btnClearCopy->click();
    EXPECT_EQ(warnings.texts(), QStringList());
}

TEST_F(Search, AllLibrariesNameTheirLibrariesInTheirColumn) {
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("GetTick"));
    EXPECT_EQ(
        sorted(entries(form->lstFind)),
        (QStringList{
            QStringLiteral("GetTickCount\tExtras\tDeclare Function GetTickCount Lib \"winmm\" () "
                           "As Long"),
            QStringLiteral("GetTickCount\tKernel\tDeclare Function GetTickCount Lib \"kernel32\" "
                           "() As Long")}));
    // The table's columns: name, DLL and library, under their headers.
    const QAbstractItemModel* table = form->lstFind->model();
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            shown << table->index(row, column).data().toString();
    EXPECT_EQ(sorted(shown), (QStringList{QStringLiteral("Extras"), QStringLiteral("GetTickCount"),
                                          QStringLiteral("GetTickCount"), QStringLiteral("Kernel"),
                                          QStringLiteral("kernel32"), QStringLiteral("winmm")}));
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("DLL"),
                              QStringLiteral("Library")};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(table->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_TRUE(form->lstFind->isColumnHidden(HitListModel::TypeColumn));

    pick(form->cboLibrary, QStringLiteral("Kernel"));
    pick(form->cboDLL, QStringLiteral("ALL"));
    search(QStringLiteral("GetTick"));
    EXPECT_EQ(entries(form->lstFind),
              QStringList{QStringLiteral("GetTickCount\tKernel\tDeclare Function GetTickCount Lib "
                                         "\"kernel32\" () As Long")});
    EXPECT_EQ(table->index(0, HitListModel::DllColumn).data().toString(),
              QStringLiteral("kernel32"));
}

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
        pick(form->cboLibrary, c.library);
        options(c.type);
        form->lblStatus->setText(QStringLiteral("untouched"));
        form->activateWindow();
        form->cboMatch->setFocus();
        modals.clearSeen();
        search(c.text);
        ASSERT_EQ(modals.seen().size(), 1u);
        EXPECT_EQ(modals.seen()[0].text, c.message);
        EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
        EXPECT_EQ(QApplication::focusWidget(),
                  c.focusToText ? static_cast<QWidget*>(form->txtFind) : form->cboMatch);
        // The command ends before anything else changes.
        EXPECT_EQ(form->lblStatus->text(), QStringLiteral("untouched"));
        EXPECT_EQ(form->fra[1]->title(), QStringLiteral("  &Found Items"));
    }
}

TEST_F(Search, EmptyTextWithOneDllOrAllLibrariesListsDeclarations) {
    pick(form->cboLibrary, QStringLiteral("Kernel"));
    options(ApiType::Declares);
    pick(form->cboDLL, QStringLiteral("kernel32"));
    search(QString());
    EXPECT_EQ(names(form->lstFind),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetVersion")}));

    pick(form->cboLibrary, kAllLibraries);
    ASSERT_EQ(form->cboDLL->count(), 0);
    search(QString());
    EXPECT_EQ(names(form->lstFind),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    EXPECT_TRUE(modals.seen().empty());
}

TEST_F(Search, PatternKeepsSpacesApostrophesAndTheMatchRule) {
    pick(form->cboLibrary, kAllLibraries);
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
        EXPECT_EQ(names(form->lstFind), c.expected);
    }
    EXPECT_TRUE(modals.seen().empty());
}

TEST_F(Search, SqlCharactersFindWhatThePatternMeansAndChangeNothing) {
    pick(form->cboLibrary, kAllLibraries);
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
        EXPECT_EQ(names(form->lstFind), c.expected);
    }
    EXPECT_TRUE(modals.seen().empty());
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 2);
}

TEST_F(Search, ZeroHitsEmptyTheListAndDisableItsButtons) {
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("Get"));
    ASSERT_EQ(form->lstFind->count(), 3);
    search(QStringLiteral("NoSuchName"));
    EXPECT_EQ(form->lstFind->count(), 0);
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("0 Items &Found."));
    EXPECT_FALSE(form->btnClearFind->isEnabled());
    EXPECT_FALSE(form->btnAdd->isEnabled());
    EXPECT_FALSE(form->BtnAddAll->isEnabled());
}

TEST_F(Search, MalformedPatternOrClosedDatabaseLeavesTheListsAsTheyWere) {
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("Get"));
    const QStringList before = entries(form->lstFind);
    const QString caption = form->fra[1]->title();

    search(QStringLiteral("[abc"));
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
    EXPECT_FALSE(modals.seen()[0].text.isEmpty());
    EXPECT_EQ(entries(form->lstFind), before);
    EXPECT_EQ(form->fra[1]->title(), caption);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());

    modals.clearSeen();
    context.database().Close();
    search(QStringLiteral("Beep"));
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].style, vb::vbInformation);
    EXPECT_EQ(entries(form->lstFind), before);
    EXPECT_EQ(form->fra[1]->title(), caption);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_TRUE(form->BtnAddAll->isEnabled());
}

TEST_F(Search, MoreThan32767HitsAreAllListed) {
    constexpr int count = 33000;
    addBulkConstants(kernel, count);
    pick(form->cboLibrary, QStringLiteral("Kernel"));
    options(ApiType::Constants);
    search(QStringLiteral("BULK_"));
    EXPECT_TRUE(modals.seen().empty());
    ASSERT_EQ(form->lstFind->count(), count);
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("33000 Items &Found."));
    EXPECT_EQ(names(form->lstFind).last(), QStringLiteral("BULK_32999"));
}

TEST_F(Search, FoundListClickDoubleClickAndClear) {
    pick(form->cboLibrary, kAllLibraries);
    options(ApiType::Declares);
    search(QStringLiteral("e"));
    form->btnRemove->setEnabled(true); // a button the found list's Click leaves alone
    select(form->lstFind, {1});
    EXPECT_TRUE(form->btnAdd->isEnabled());
    EXPECT_TRUE(form->btnClearFind->isEnabled());
    EXPECT_TRUE(form->btnRemove->isEnabled());

    // A double click selects the entry it hits and adds the selection.
    form->lstFind->clearSelection();
    const QModelIndex fourth = form->lstFind->model()->index(3, 0);
    form->lstFind->scrollTo(fourth);
    const QRect hit = form->lstFind->visualRect(fourth);
    QTest::mouseClick(form->lstFind->viewport(), Qt::LeftButton, {}, hit.center());
    QTest::mouseDClick(form->lstFind->viewport(), Qt::LeftButton, {}, hit.center());
    EXPECT_EQ(names(form->lstCopy), QStringList{QStringLiteral("GetVersion")});
    EXPECT_EQ(form->lstFind->count(), 4);

    // Without a selection a double click does nothing.
    form->lstFind->clearSelection();
    form->lstFind_DblClick();
    EXPECT_EQ(form->lstCopy->count(), 1);

    form->btnClearFind->click();
    EXPECT_EQ(form->lstFind->count(), 0);
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("&Found Items List"));
    EXPECT_FALSE(form->btnClearFind->isEnabled());
    EXPECT_FALSE(form->BtnAddAll->isEnabled());
    EXPECT_TRUE(form->btnCopy->isEnabled());
}

class SearchWithoutLibraries : public SearchWindowTest {};

TEST_F(SearchWithoutLibraries, OfferAnsweredNoChangesNothing) {
    form->findModel.append(
        {Hit{0, QStringLiteral("kept"), QStringLiteral("x"), QStringLiteral("y")}});
    form->txtFind->setText(QStringLiteral("x"));
    form->btnSearch->click();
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
    EXPECT_EQ(entries(form->lstFind), QStringList{QStringLiteral("kept\tx\ty")});
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("  &Found Items"));
    EXPECT_EQ(form->txtFind->text(), QStringLiteral("x"));
    EXPECT_FALSE(IsHourglass());
}

TEST_F(SearchWithoutLibraries, OfferAnsweredYesStartsTheImport) {
    modals.answerMessage(vb::vbYes);
    form->txtFind->setText(QStringLiteral("x"));
    form->btnSearch->click();
    bool importAsked = false;
    for (const SeenModal& s : modals.seen())
        importAsked |= s.kind == ModalRequest::Kind::OpenFile &&
                       s.dialogTitle == QStringLiteral("Select File to Import.");
    EXPECT_TRUE(importAsked);
}
