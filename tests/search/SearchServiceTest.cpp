// The search through its service alone: the hits of each way to search,
// in name order with their libraries, the same whichever way the plan takes
// to the rows, and never an item of a library still being imported.
#include "database/Catalog.h"
#include "database/Import.h"
#include "platform/AppError.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"
#include "support/SearchCases.h"
#include "support/SearchLibraries.h"
#include "support/ServiceFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <memory>

using namespace searchcase;

namespace {

class SearchService : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        kernel = addLibrary(QStringLiteral("Kernel"), kernelItems());
        extras = addLibrary(QStringLiteral("Extras"), extrasItems());
        // Spellings of a DLL that name the same file, and an enumeration.
        more = addLibrary(
            QStringLiteral("More"),
            {declareItem(QStringLiteral("GetDriveTypeA"), QStringLiteral("Kernel32.DLL")),
             declareItem(QStringLiteral("GetLastError"), QStringLiteral("KERNEL32")),
             {QStringLiteral("SHOWCMD"),
              QStringLiteral("Enum SHOWCMD\r\n    SW_HIDE = 0\r\n    SW_SHOW = 5\r\nEnd Enum"),
              ApiType::Enums,
              {}}});
        // A real declaration file, so that the search index has rare and
        // common trigrams to choose from.
        QFile corpus(QStringLiteral(TRAMSEL_CORPUS_DIR "/02-mcc-cbw.txt"));
        ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
        RecordingProgress quiet;
        ASSERT_GT(importLibraryText(context, QStringLiteral("Corpus"), QStringLiteral("cbw"),
                                    corpus.readAll(), quiet)
                      .items,
                  500);
        // An import stopped after a few of its items, whose names every
        // search below would find.
        half = std::make_unique<LibraryImport>(context);
        half->storeLibrary(QStringLiteral("Half"));
        RecordingProgress stopped(5);
        half->storeItems(writeFile(QStringLiteral("half.txt"),
                                   "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                                   "Public Const MAX_PATH = 260\r\n"
                                   "Public Const O'BRIEN = 1\r\n"
                                   "Declare Function Beep Lib \"kernel32\" () As Long\r\n"
                                   "Public Const SW_SHOW = 5\r\n"),
                         QStringLiteral("half"), stopped);
        ASSERT_TRUE(half->unfinished());
    }
    void TearDown() override {
        half.reset();
        ServiceTest::TearDown();
    }

    // The rows the plain query of the options reads, with no plan: every
    // row, taken by like() alone.
    QStringList everyRowRead(const Search& s) {
        const SearchQuery query = BuildSearchQuery(toOptions(s));
        dao::Recordset rs = context.database().OpenRecordset(query.sql, dao::dbOpenSnapshot,
                                                             dao::dbForwardOnly, query.params);
        QStringList rows;
        for (; !rs.EOF_(); rs.MoveNext())
            rows << rs.Text(4) + u':' + rs.Text(1);
        return rows;
    }

    int kernel = 0, extras = 0, more = 0;
    std::unique_ptr<LibraryImport> half;
};

TEST_F(SearchService, EachWayToSearchFindsItsHitsInNameOrder) {
    const struct {
        Search search;
        QStringList hits; // but those of the corpus
    } cases[] = {
        // Any part of the name, letter case ignored; equal names by storing order.
        {{In::Name, Match::AnyPart, "e"},
         {"Kernel:Beep", "More:GetDriveTypeA", "More:GetLastError", "Kernel:GetTickCount",
          "Extras:GetTickCount", "Kernel:GetVersion", "Kernel:MessageBoxA"}},
        {{In::Name, Match::AnyPart, "TICK"}, {"Kernel:GetTickCount", "Extras:GetTickCount"}},
        {{In::Name, Match::AnyPart, "Tick "}, {}},
        // The start of the name only.
        {{In::Name, Match::StartOfWord, "get"},
         {"More:GetDriveTypeA", "More:GetLastError", "Kernel:GetTickCount", "Extras:GetTickCount",
          "Kernel:GetVersion"}},
        {{In::Name, Match::StartOfWord, "Count"}, {}},
        // The statement, anywhere or at its start.
        {{In::Statement, Match::AnyPart, " Beep "}, {"Kernel:Beep"}},
        {{In::Statement, Match::AnyPart, "dwDuration"}, {"Kernel:Beep"}},
        {{In::Statement, Match::StartOfWord, "Declare Function GetT"},
         {"Kernel:GetTickCount", "Extras:GetTickCount"}},
        {{In::Statement, Match::StartOfWord, "Function"}, {}},
        // Each kind of item.
        {{In::Name, Match::AnyPart, "", Kind::Types}, {"Kernel:RECT"}},
        {{In::Statement, Match::AnyPart, "Top As", Kind::Types}, {"Kernel:RECT"}},
        {{In::Statement, Match::AnyPart, "SW_SHOW", Kind::Enums}, {"More:SHOWCMD"}},
        {{In::Name, Match::StartOfWord, "MAX", Kind::Constants},
         {"Kernel:MAX_PATH", "Kernel:MAXIMUM_WAIT"}},
        // Quotes and what SQL would read as its own are plain text here.
        {{In::Name, Match::AnyPart, "O'B", Kind::Constants}, {"Extras:O'BRIEN"}},
        {{In::Statement, Match::AnyPart, "\"It's", Kind::Constants}, {"Extras:O'BRIEN"}},
        {{In::Name, Match::AnyPart, "%", Kind::Constants}, {"Extras:PCT100%"}},
        {{In::Name, Match::AnyPart, "_", Kind::Constants},
         {"Kernel:MAX_PATH", "Kernel:MAXIMUM_WAIT", "Extras:SELECT_ALL"}},
        {{In::Statement, Match::AnyPart, "; DROP TABLE", Kind::Constants}, {"Extras:SELECT_ALL"}},
        {{In::Name, Match::AnyPart, "' OR '1'='1", Kind::Constants}, {}},
        // The engine's wildcards are the user's.
        {{In::Name, Match::AnyPart, "M?X", Kind::Constants},
         {"Kernel:MAX_PATH", "Kernel:MAXIMUM_WAIT"}},
        {{In::Name, Match::AnyPart, "[*]", Kind::Constants}, {"Extras:STAR*"}},
        {{In::Name, Match::AnyPart, "T#", Kind::Constants}, {"Extras:PCT100%"}},
        // One library; one DLL however it is written; the DLL narrows
        // declarations only.
        {{In::Name, Match::AnyPart, "GetTick", Kind::Declares, qint64(kernel)},
         {"Kernel:GetTickCount"}},
        {{In::Name, Match::AnyPart, "", Kind::Declares, qint64(kernel), QStringLiteral("kernel32")},
         {"Kernel:Beep", "Kernel:GetTickCount", "Kernel:GetVersion"}},
        {{In::Name, Match::AnyPart, "", Kind::Declares, qint64(kernel),
          QStringLiteral("KERNEL32.dll")},
         {"Kernel:Beep", "Kernel:GetTickCount", "Kernel:GetVersion"}},
        {{In::Name, Match::AnyPart, "", Kind::Declares, {}, QStringLiteral("kernel32")},
         {"Kernel:Beep", "More:GetDriveTypeA", "More:GetLastError", "Kernel:GetTickCount",
          "Kernel:GetVersion"}},
        {{In::Name, Match::AnyPart, "", Kind::Declares, {}, QStringLiteral("winmm")},
         {"Extras:GetTickCount"}},
        {{In::Name, Match::StartOfWord, "MAX", Kind::Constants, qint64(kernel),
          QStringLiteral("user32")},
         {"Kernel:MAX_PATH", "Kernel:MAXIMUM_WAIT"}},
    };
    for (const auto& c : cases) {
        const Search& s = c.search;
        SCOPED_TRACE(testing::Message()
                     << (s.in == In::Name ? "name " : "statement ")
                     << (s.match == Match::AnyPart ? "any part " : "start ") << '"'
                     << s.text.toStdString() << "\" kind " << storedType(s.kind) << " library "
                     << s.library.value_or(0) << " DLL " << s.dll.value_or("-").toStdString());
        const QStringList found = named(find(context.database(), s));
        EXPECT_EQ(found.filter(QRegularExpression(QStringLiteral("^(Kernel|Extras|More):"))),
                  c.hits);
        // The plan changes the way to the rows, never the hits.
        EXPECT_EQ(found, everyRowRead(s));
        EXPECT_TRUE(found.filter(QStringLiteral("Half:")).isEmpty());
    }
}

TEST_F(SearchService, TheCorpusIsFoundByRareAndCommonTexts) {
    // Names from the corpus: the plan takes the index for rare trigrams and
    // reads every row for common ones; the hits are those like() takes.
    for (const Search& s : {Search(In::Name, Match::AnyPart, "BADBOARD", Kind::Constants),
                            Search(In::Name, Match::AnyPart, "ERR", Kind::Constants),
                            Search(In::Name, Match::StartOfWord, "cb", Kind::Declares),
                            Search(In::Statement, Match::AnyPart, "ByVal BoardNum", Kind::Declares),
                            Search(In::Statement, Match::AnyPart, "Lib \"cbw32.dll\"")}) {
        SCOPED_TRACE(s.text.toStdString());
        const QStringList found = named(find(context.database(), s));
        EXPECT_FALSE(found.isEmpty());
        EXPECT_EQ(found, everyRowRead(s));
    }
}

TEST_F(SearchService, AFailedSearchKeepsTheHitsReadBefore) {
    const Hit earlier{7, QStringLiteral("Kept"), QStringLiteral("Lib"), QStringLiteral("x")};
    for (const Search& s : {Search(In::Name, Match::AnyPart, "[abc"),
                            Search(In::Name, Match::StartOfWord, "Get[Tick"),
                            Search(In::Name, Match::AnyPart, QString(kMaxPatternLength, u'x'))}) {
        SCOPED_TRACE(s.text.left(20).toStdString());
        std::vector<Hit> hits{earlier};
        try {
            findHits(context.database(), toOptions(s), hits);
            ADD_FAILURE() << "found";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::InvalidPattern);
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].name, earlier.name);
    }
    // A closed database fails plainly.
    context.close();
    EXPECT_THROW(find(context.database(), {In::Name, Match::AnyPart, "Get"}), AppError);
}

// A DLL is named as the file holds it, blanks and letter case included;
// each the DLL list offers finds every declaration of that DLL.
TEST_F(SearchService, EachDllTheListOffersFindsEveryDeclarationOfIt) {
    RecordingProgress quiet;
    const qint64 library =
        importLibraryText(context, QStringLiteral("Spellings"), QStringLiteral("spellings"),
                          "Declare Function Blanks Lib \" user32 \" () As Long\r\n"
                          "Declare Function Plain Lib \"user32\" () As Long\r\n"
                          "Declare Function Upper Lib \"USER32.DLL\" () As Long\r\n"
                          "Declare Function Trailing Lib \"User32.dll \" () As Long\r\n"
                          "Declare Function Tabbed Lib \"\tgdi32\" () As Long\r\n"
                          "Declare Function Gdi Lib \"gdi32.dll\" () As Long\r\n",
                          quiet)
            .library.id;
    const QStringList dlls = Catalog(context.database()).dlls(library);
    ASSERT_EQ(dlls.size(), 2);
    const QStringList expected[] = {
        {"Spellings:Gdi", "Spellings:Tabbed"},
        {"Spellings:Blanks", "Spellings:Plain", "Spellings:Trailing", "Spellings:Upper"}};
    for (qsizetype i = 0; i < dlls.size(); ++i) {
        SCOPED_TRACE(dlls[i].toStdString());
        const Search s(In::Name, Match::AnyPart, "", Kind::Declares, library, dlls[i]);
        EXPECT_EQ(named(find(context.database(), s)), expected[i]);
        EXPECT_EQ(everyRowRead(s), expected[i]);
    }
}

} // namespace
