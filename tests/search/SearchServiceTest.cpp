// The search through its service alone: the hits of each way to search,
// in name order with their libraries, the same whichever way the plan takes
// to the rows, and never an item of a library still being imported.
#include "database/Catalog.h"
#include "database/Import.h"
#include "platform/core/AppError.h"
#include "search/HitStream.h"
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

// Builds the database that the tests below search: the finished libraries Kernel, Extras, More and
// Corpus, plus Half, an import left open for the whole test. Searches go through find(),
// findHits() or streamHits(), and everyRowRead() gives the answer to compare some of them with.
// Expected hits are written as "Library:Name", so a test sees at once which library a hit came
// from.
class SearchService : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The order of these calls matters: equal names come back in storing order, so
        // Kernel:GetTickCount is expected before Extras:GetTickCount. Adding Extras first would
        // turn those two round in several cases.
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
        // A fatal assertion in SetUp keeps the test body from running, so a corpus that cannot be
        // opened is reported here and not as a row of missing hits. TearDown still runs then, with
        // half null, and reset() on a null pointer does nothing.
        ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
        RecordingProgress quiet;
        // The lower bound guards the tests that rely on a large library: with a corpus that was
        // cut short or read as only a few items, rare and common texts would hardly differ.
        ASSERT_GT(importLibraryText(context, QStringLiteral("Corpus"), QStringLiteral("cbw"),
                                    corpus.readAll(), quiet)
                      .items,
                  500);
        // An import stopped after a few of its items, whose names every
        // search below would find.
        half = std::make_unique<LibraryImport>(context);
        half->storeLibrary(QStringLiteral("Half"));
        RecordingProgress stopped(5);
        // GetTickCount, MAX_PATH, O'BRIEN and Beep are also names of items in the finished
        // libraries, and SW_SHOW is a member of the enumeration in More. A search that let
        // unfinished rows through would therefore show them next to the hits it should have.
        half->storeItems(writeFile(QStringLiteral("half.txt"),
                                   "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                                   "Public Const MAX_PATH = 260\r\n"
                                   "Public Const O'BRIEN = 1\r\n"
                                   "Declare Function Beep Lib \"kernel32\" () As Long\r\n"
                                   "Public Const SW_SHOW = 5\r\n"),
                         QStringLiteral("half"), stopped);
        // The checks for "Half:" mean something only while the import is still open. Had it stored
        // nothing, or been undone on stopping, they would pass without testing anything.
        ASSERT_TRUE(half->unfinished());
    }
    // half was built on context, so it is let go before the base class starts to take its own
    // state down.
    void TearDown() override {
        half.reset();
        ServiceTest::TearDown();
    }

    // The rows the plain query of the options reads, with no plan: every
    // row, taken by like() alone.
    QStringList everyRowRead(const Search& s) {
        // Starts from the same options as find(), so that the two differ only in how the rows are
        // reached and not in what is asked for.
        const SearchQuery query = buildSearchQuery(toOptions(s));
        dao::Recordset rs = context.database().OpenRecordset(query.sql, query.params);
        QStringList rows;
        // Column 4 holds the library and column 1 the item name, which gives the same
        // "Kernel:Beep" form as named(). Rows are kept as the query returns them, so comparing the
        // two lists checks the order as well as the content.
        for (; !rs.EOF_(); rs.MoveNext())
            rows << rs.Text(4) + u':' + rs.Text(1);
        return rows;
    }

    // The ids that addLibrary() returns. A search takes such an id as its library filter, as
    // qint64(kernel) does below.
    int kernel = 0, extras = 0, more = 0;
    // Kept as a member because the import has to stay open after SetUp returns; as a local
    // variable it would end before the test body starts.
    std::unique_ptr<LibraryImport> half;
};

// Every case is checked three times: against the hits written out here, against the rows the plain
// query reads, and for rows of the open import.
TEST_F(SearchService, EachWayToSearchFindsItsHitsInNameOrder) {
    const struct {
        // A search that names no kind looks at declarations. The first case shows it: Kernel:RECT
        // and Extras:SELECT_ALL both have an "e" in their names, yet neither is among its hits.
        Search search;
        QStringList hits; // but those of the corpus
    } cases[] = {
        // Any part of the name, letter case ignored; equal names by storing order.
        {{In::Name, Match::AnyPart, QStringLiteral("e")},
         {QStringLiteral("Kernel:Beep"), QStringLiteral("More:GetDriveTypeA"),
          QStringLiteral("More:GetLastError"), QStringLiteral("Kernel:GetTickCount"),
          QStringLiteral("Extras:GetTickCount"), QStringLiteral("Kernel:GetVersion"),
          QStringLiteral("Kernel:MessageBoxA")}},
        {{In::Name, Match::AnyPart, QStringLiteral("TICK")},
         {QStringLiteral("Kernel:GetTickCount"), QStringLiteral("Extras:GetTickCount")}},
        {{In::Name, Match::AnyPart, QStringLiteral("Tick ")}, {}},
        // The start of the name only.
        {{In::Name, Match::StartOfWord, QStringLiteral("get")},
         {QStringLiteral("More:GetDriveTypeA"), QStringLiteral("More:GetLastError"),
          QStringLiteral("Kernel:GetTickCount"), QStringLiteral("Extras:GetTickCount"),
          QStringLiteral("Kernel:GetVersion")}},
        {{In::Name, Match::StartOfWord, QStringLiteral("Count")}, {}},
        // The statement, anywhere or at its start.
        {{In::Statement, Match::AnyPart, QStringLiteral(" Beep ")},
         {QStringLiteral("Kernel:Beep")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("dwDuration")},
         {QStringLiteral("Kernel:Beep")}},
        {{In::Statement, Match::StartOfWord, QStringLiteral("Declare Function GetT")},
         {QStringLiteral("Kernel:GetTickCount"), QStringLiteral("Extras:GetTickCount")}},
        {{In::Statement, Match::StartOfWord, QStringLiteral("Function")}, {}},
        // Each kind of item.
        {{In::Name, Match::AnyPart, QStringLiteral(""), Kind::Types},
         {QStringLiteral("Kernel:RECT")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("Top As"), Kind::Types},
         {QStringLiteral("Kernel:RECT")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("SW_SHOW"), Kind::Enums},
         {QStringLiteral("More:SHOWCMD")}},
        {{In::Name, Match::StartOfWord, QStringLiteral("MAX"), Kind::Constants},
         {QStringLiteral("Kernel:MAX_PATH"), QStringLiteral("Kernel:MAXIMUM_WAIT")}},
        // Quotes and what SQL would read as its own are plain text here.
        {{In::Name, Match::AnyPart, QStringLiteral("O'B"), Kind::Constants},
         {QStringLiteral("Extras:O'BRIEN")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("\"It's"), Kind::Constants},
         {QStringLiteral("Extras:O'BRIEN")}},
        {{In::Name, Match::AnyPart, QStringLiteral("%"), Kind::Constants},
         {QStringLiteral("Extras:PCT100%")}},
        {{In::Name, Match::AnyPart, QStringLiteral("_"), Kind::Constants},
         {QStringLiteral("Kernel:MAX_PATH"), QStringLiteral("Kernel:MAXIMUM_WAIT"),
          QStringLiteral("Extras:SELECT_ALL")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("; DROP TABLE"), Kind::Constants},
         {QStringLiteral("Extras:SELECT_ALL")}},
        {{In::Name, Match::AnyPart, QStringLiteral("' OR '1'='1"), Kind::Constants}, {}},
        // The engine's wildcards are the user's.
        {{In::Name, Match::AnyPart, QStringLiteral("M?X"), Kind::Constants},
         {QStringLiteral("Kernel:MAX_PATH"), QStringLiteral("Kernel:MAXIMUM_WAIT")}},
        {{In::Name, Match::AnyPart, QStringLiteral("[*]"), Kind::Constants},
         {QStringLiteral("Extras:STAR*")}},
        {{In::Name, Match::AnyPart, QStringLiteral("T#"), Kind::Constants},
         {QStringLiteral("Extras:PCT100%")}},
        // One library; one DLL however it is written; the DLL narrows
        // declarations only.
        {{In::Name, Match::AnyPart, QStringLiteral("GetTick"), Kind::Declares, qint64(kernel)},
         {QStringLiteral("Kernel:GetTickCount")}},
        {{In::Name, Match::AnyPart, QStringLiteral(""), Kind::Declares, qint64(kernel),
          QStringLiteral("kernel32")},
         {QStringLiteral("Kernel:Beep"), QStringLiteral("Kernel:GetTickCount"),
          QStringLiteral("Kernel:GetVersion")}},
        {{In::Name, Match::AnyPart, QStringLiteral(""), Kind::Declares, qint64(kernel),
          QStringLiteral("KERNEL32.dll")},
         {QStringLiteral("Kernel:Beep"), QStringLiteral("Kernel:GetTickCount"),
          QStringLiteral("Kernel:GetVersion")}},
        {{In::Name,
          Match::AnyPart,
          QStringLiteral(""),
          Kind::Declares,
          {},
          QStringLiteral("kernel32")},
         {QStringLiteral("Kernel:Beep"), QStringLiteral("More:GetDriveTypeA"),
          QStringLiteral("More:GetLastError"), QStringLiteral("Kernel:GetTickCount"),
          QStringLiteral("Kernel:GetVersion")}},
        {{In::Name,
          Match::AnyPart,
          QStringLiteral(""),
          Kind::Declares,
          {},
          QStringLiteral("winmm")},
         {QStringLiteral("Extras:GetTickCount")}},
        {{In::Name, Match::StartOfWord, QStringLiteral("MAX"), Kind::Constants, qint64(kernel),
          QStringLiteral("user32")},
         {QStringLiteral("Kernel:MAX_PATH"), QStringLiteral("Kernel:MAXIMUM_WAIT")}},
    };
    for (const auto& c : cases) {
        const Search& s = c.search;
        // The cases have no names, so the trace spells out the whole search. A library of 0 or a
        // DLL of "-" stands for a filter that is not set.
        SCOPED_TRACE(testing::Message()
                     << (s.in == In::Name ? "name " : "statement ")
                     << (s.match == Match::AnyPart ? "any part " : "start ") << '"'
                     << s.text.toStdString() << "\" kind " << apiTypeId(s.kind) << " library "
                     << s.library.value_or(0) << " DLL "
                     << s.dll.value_or(QStringLiteral("-")).toStdString());
        // Holds the hits of all libraries, the corpus included. The checks below need this full
        // list and not just the filtered one.
        const QStringList found = named(find(context.database(), s));
        // filter() drops the corpus hits and leaves the others in their order, so the expected
        // lists need not change with the corpus. For "e", for instance, only the seven names from
        // the small libraries are compared.
        EXPECT_EQ(found.filter(QRegularExpression(QStringLiteral("^(Kernel|Extras|More):"))),
                  c.hits);
        // The plan changes the way to the rows, never the hits.
        EXPECT_EQ(found, everyRowRead(s));
        // Needs a check of its own on the full list: the filter above would drop a Half row
        // unseen, and if the plain query let it through too, the comparison of the two would still
        // hold.
        EXPECT_TRUE(found.filter(QStringLiteral("Half:")).isEmpty());
    }
}

TEST_F(SearchService, TheCorpusIsFoundByRareAndCommonTexts) {
    // Names from the corpus: the plan takes the index for rare trigrams and
    // reads every row for common ones; the hits are those like() takes.
    for (const Search& s :
         {Search(In::Name, Match::AnyPart, QStringLiteral("BADBOARD"), Kind::Constants),
          Search(In::Name, Match::AnyPart, QStringLiteral("ERR"), Kind::Constants),
          Search(In::Name, Match::StartOfWord, QStringLiteral("cb"), Kind::Declares),
          Search(In::Statement, Match::AnyPart, QStringLiteral("ByVal BoardNum"), Kind::Declares),
          Search(In::Statement, Match::AnyPart, QStringLiteral("Lib \"cbw32.dll\""))}) {
        SCOPED_TRACE(s.text.toStdString());
        const QStringList found = named(find(context.database(), s));
        // Two empty lists are equal, so without this line a text that the corpus does not contain
        // would pass the comparison below and prove nothing.
        EXPECT_FALSE(found.isEmpty());
        EXPECT_EQ(found, everyRowRead(s));
    }
}

// Hits for the lists come without statements; read afterwards, they are
// the hits of a full search, and an item removed meanwhile has none.
TEST_F(SearchService, StatementsReadLaterAreThoseOfAFullSearch) {
    // The searches cover a name part, a name start, a statement text and another kind than
    // declarations, since the later reading of statements has to work for hits from each of them.
    for (const Search& s :
         {Search(In::Name, Match::AnyPart, QStringLiteral("e")),
          Search(In::Name, Match::StartOfWord, QStringLiteral("cb"), Kind::Declares),
          Search(In::Statement, Match::AnyPart, QStringLiteral("ByVal BoardNum"), Kind::Declares),
          Search(In::Name, Match::AnyPart, QStringLiteral("SHOW"), Kind::Enums)}) {
        SCOPED_TRACE(s.text.toStdString());
        // The yardstick: find() returns its hits with the statements already in them.
        const std::vector<Hit> full = find(context.database(), s);
        std::vector<Hit> listed;
        findHits(context.database(), toOptions(s), listed, HitText::Listed);
        // Both assertions are fatal because the code below calls front() on these vectors and uses
        // one index for both.
        ASSERT_FALSE(listed.empty());
        ASSERT_EQ(listed.size(), full.size());
        // These pointers lead into listed, so listed must not grow or shrink until
        // readStatements() has filled the hits in; a reallocation would leave them dangling.
        std::vector<Hit*> all;
        for (Hit& hit : listed) {
            EXPECT_FALSE(hit.statementRead);
            // A null and an empty QString compare equal, so this accepts either form of "no
            // statement".
            EXPECT_EQ(hit.statement, QString());
            all.push_back(&hit);
        }
        // The same item twice is read for both.
        Hit again = listed.front();
        // The copy was made before any statement was read, so it starts out as unread as the
        // original. The list now holds two separate Hit objects with one id, the first and the
        // last, and both must be filled.
        all.push_back(&again);
        readStatements(context.database(), all);
        // Pairing by index works because both searches return the same order. The other fields are
        // compared as well, to show that reading statements later leaves them as they were.
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_TRUE(listed[i].statementRead);
            EXPECT_EQ(listed[i].id, full[i].id);
            EXPECT_EQ(listed[i].name, full[i].name);
            EXPECT_EQ(listed[i].library, full[i].library);
            EXPECT_EQ(listed[i].dll, full[i].dll);
            EXPECT_EQ(listed[i].apiType, full[i].apiType);
            EXPECT_EQ(listed[i].statement, full[i].statement);
        }
        EXPECT_EQ(again.statement, full.front().statement);
    }

    // The second half of the test: an item disappears between the listing and the reading of its
    // statement.
    std::vector<Hit> listed;
    findHits(context.database(), toOptions({In::Name, Match::AnyPart, QStringLiteral("Get")}),
             listed, HitText::Listed);
    // With two hits or more, front() and back() are different items, so one can be deleted while
    // the other shows that the rest are still read.
    ASSERT_GE(listed.size(), 2u);
    const qint64 gone = listed.front().id;
    // Deleted only after the listing; otherwise the search would not have returned the hit, and
    // there would be nothing to ask for.
    context.database().Execute(QStringLiteral("DELETE FROM APIStatements WHERE id = %1").arg(gone));
    std::vector<Hit*> all;
    all.reserve(listed.size());
    for (Hit& hit : listed)
        all.push_back(&hit);
    readStatements(context.database(), all);
    // A hit whose row is gone counts as read and has an empty statement. Callers cannot tell from
    // statementRead alone that the item still exists.
    EXPECT_TRUE(listed.front().statementRead);
    EXPECT_EQ(listed.front().statement, QString());
    EXPECT_FALSE(listed.back().statement.isEmpty());
}

TEST_F(SearchService, StreamedHitsAreTheSearchsHitsInItsOrder) {
    // Names whose first sixteen bytes are equal, that differ in letter case
    // only, or that are not ASCII: the order's hard cases.
    QByteArray order;
    // "GetStringTypeExA" is exactly sixteen bytes long, so it, "GetStringTypeExAb" and
    // "GetStringTypeExAlpha" can only be ordered by what follows, or by one name ending there.
    // "GetStringTypeEx_" differs in the sixteenth byte itself.
    for (const char* name :
         {"GetStringTypeExAlpha", "getstringtypeexalpha", "GetStringTypeExA", "GetStringTypeExAb",
          "GetStringTypeEx_",
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one name; \x9f ends before e
          "GetGr\xc3\xb6\xc3\x9f"
          "e",
          "GetGrz"})
        order += QByteArray("Declare Function ") + name + " Lib \"kernel32\" () As Long\r\n";
    RecordingProgress quiet;
    // All seven names must be stored, including the two that differ in letter case only. If one
    // were merged or skipped, a hard case would be missing from the order tested below.
    ASSERT_EQ(
        importLibraryText(context, QStringLiteral("Order"), QStringLiteral("order"), order, quiet)
            .items,
        7);
    // Streamed fields arrive as UTF-8 bytes, while find() gives QString. Converting copies them,
    // so the collected hits do not depend on the views after the callback returns.
    const auto text = [](std::string_view bytes) {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    };
    for (const Search& s :
         {Search(In::Name, Match::AnyPart, QStringLiteral("e")),
          Search(In::Name, Match::AnyPart, QStringLiteral("StringType")),
          Search(In::Name, Match::StartOfWord, QStringLiteral("get")),
          Search(In::Name, Match::StartOfWord, QStringLiteral("cb"), Kind::Declares),
          Search(In::Statement, Match::AnyPart, QStringLiteral("ByVal BoardNum"), Kind::Declares),
          Search(In::Name, Match::AnyPart, QStringLiteral(""), Kind::Constants),
          Search(In::Name, Match::AnyPart, QStringLiteral("SHOW"), Kind::Enums),
          Search(In::Name, Match::AnyPart, QStringLiteral("NoSuchName"))}) {
        SCOPED_TRACE(s.text.toStdString());
        // Worked out once per search and used for all five settings, since neither the limit nor
        // the number of threads may change which hits come first.
        const std::vector<Hit> expected = find(context.database(), s);
        // Read on one connection, and where a walk of every name may be
        // split, on two.
        for (const auto& [twoFrom, limit] :
             {std::pair<qint64, std::optional<qint64>>(50000, std::nullopt),
              {50000, 3},
              {1, std::nullopt},
              {1, 3},
              {1, 9}}) {
            SCOPED_TRACE(twoFrom);
            // This setting is not an argument of streamHits() and stays in force after the call,
            // which is why it is put back to 50000 at the end of each round.
            setTwoThreadRows(twoFrom);
            std::vector<Hit> streamed;
            const qint64 count =
                streamHits(context.database(), toOptions(s), limit, [&](const StreamedHit& h) {
                    streamed.push_back({h.id, text(h.name), text(h.library), text(h.statement),
                                        text(h.dll), h.apiType});
                });
            // A limit is an upper bound and not a promise. With 9 asked for and 4 hits there, 4
            // are wanted; for "NoSuchName" it is 0 with any limit.
            const size_t wanted =
                limit ? std::min(expected.size(), size_t(*limit)) : expected.size();
            // The returned count and the number of callbacks are checked separately, since either
            // could be wrong alone. Being fatal, the assertions also keep the loop below within
            // both vectors.
            ASSERT_EQ(size_t(count), wanted);
            ASSERT_EQ(streamed.size(), wanted);
            for (size_t i = 0; i < wanted; ++i) {
                // With a limit of 3 these must be the first three hits of the full order, not just
                // any three that match.
                EXPECT_EQ(streamed[i].id, expected[i].id) << i;
                EXPECT_EQ(streamed[i].name, expected[i].name);
                EXPECT_EQ(streamed[i].library, expected[i].library);
                EXPECT_EQ(streamed[i].statement, expected[i].statement);
                EXPECT_EQ(streamed[i].dll, expected[i].dll);
                EXPECT_EQ(streamed[i].apiType, expected[i].apiType);
            }
            setTwoThreadRows(50000);
        }
    }
}

TEST_F(SearchService, AFailedSearchKeepsTheHitsReadBefore) {
    // Stands for a result from an earlier search that the caller still holds when the next one
    // fails.
    const Hit earlier{7, QStringLiteral("Kept"), QStringLiteral("Lib"), QStringLiteral("x")};
    // Two of the texts open a bracket that is not closed, one for each way to match a name. The
    // third has only plain letters and is refused for its length: kMaxPatternLength characters are
    // already too many for an any-part search.
    for (const Search& s : {Search(In::Name, Match::AnyPart, QStringLiteral("[abc")),
                            Search(In::Name, Match::StartOfWord, QStringLiteral("Get[Tick")),
                            Search(In::Name, Match::AnyPart, QString(kMaxPatternLength, u'x'))}) {
        SCOPED_TRACE(s.text.left(20).toStdString());
        std::vector<Hit> hits{earlier};
        // Written as try and catch and not as EXPECT_THROW, because the error number matters too.
        // ADD_FAILURE is reached only if the search wrongly succeeds.
        try {
            findHits(context.database(), toOptions(s), hits);
            ADD_FAILURE() << "found";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::InvalidPattern);
        }
        // Fatal, so that hits[0] is not read from an empty vector.
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].name, earlier.name);
    }
    // A closed database fails plainly.
    context.close();
    // Comes last, because the context stays closed for the rest of the test. The call to
    // database() is inside the macro, so an AppError counts whether it comes from there or from
    // the search.
    EXPECT_THROW(find(context.database(), {In::Name, Match::AnyPart, QStringLiteral("Get")}),
                 AppError);
}

// A DLL is named as the file holds it, blanks and letter case included;
// each the DLL list offers finds every declaration of that DLL.
TEST_F(SearchService, EachDllTheListOffersFindsEveryDeclarationOfIt) {
    RecordingProgress quiet;
    // Six declarations name just two DLLs: user32 in four spellings and gdi32 in two, one of them
    // with a tab in front. They differ in blanks, letter case and the ".dll" ending.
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
    // One entry for each DLL and not for each spelling. The fatal check also keeps dlls[i] and
    // expected[i] in step.
    ASSERT_EQ(dlls.size(), 2);
    // Follows the order of the DLL list, gdi32 before user32. Within each entry the hits are in
    // name order, not in the order of import.
    const QStringList expected[] = {
        {QStringLiteral("Spellings:Gdi"), QStringLiteral("Spellings:Tabbed")},
        {QStringLiteral("Spellings:Blanks"), QStringLiteral("Spellings:Plain"),
         QStringLiteral("Spellings:Trailing"), QStringLiteral("Spellings:Upper")}};
    for (qsizetype i = 0; i < dlls.size(); ++i) {
        SCOPED_TRACE(dlls[i].toStdString());
        // The library filter keeps out declarations of the same DLLs elsewhere, so the expected
        // lists can be complete.
        const Search s(In::Name, Match::AnyPart, QStringLiteral(""), Kind::Declares, library,
                       dlls[i]);
        EXPECT_EQ(named(find(context.database(), s)), expected[i]);
        // The plain query must treat the spellings as one DLL too; the match may not depend on the
        // plan.
        EXPECT_EQ(everyRowRead(s), expected[i]);
    }
}

} // namespace
