// The search service without a window: the typed options, and the runner
// that searches on a thread of its own.

#include "search/SearchRunner.h"
#include "database/Maintenance.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/Progress.h"
#include "search/Search.h"
#include "support/QtPrinters.h"
#include "support/ServiceFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <optional>

namespace {

// The DLL is written twice with the same spelling, in the statement text and in the item's own
// field, so the text of a statement search and the DLL option can both be tried on one row.
TestItem declare(const QString& name, const QString& dll) {
    return {name, QStringLiteral("Declare Function %1 Lib \"%2\" () As Long").arg(name, dll),
            ApiType::Declares, dll};
}

// The DLL stays empty, which the case of a DLL given for constants depends on.
TestItem constant(const QString& name) {
    return {name, QStringLiteral("Public Const %1 = 1").arg(name), ApiType::Constants, {}};
}

// Each hit becomes name@library in the order found, so comparing two lists also checks the order
// and tells apart items of one name, such as GetTickCount@Kernel and GetTickCount@Extras.
QStringList namesOf(const std::vector<Hit>& hits) {
    QStringList names;
    for (const Hit& hit : hits)
        names << hit.name + u'@' + hit.library;
    return names;
}

// The type, library and DLL keep their defaults. The cases count on the default type being
// declarations: "beep" at the start of a name gives Beep but not BEEP_LOUD, BEEPER or BeepKind.
SearchOptions optionsOf(const QString& text, SearchColumn column = SearchColumn::Name,
                        SearchMatch match = SearchMatch::AnyPart) {
    SearchOptions o;
    o.text = text;
    o.column = column;
    o.match = match;
    return o;
}

// Two libraries whose rows differ in one respect at a time: GetTickCount stands in both with
// different DLLs, and Kernel has a name starting with "beep" in each of the four types. A new item
// here can change the expected rows of several cases and of the runner tests below.
class TypedOptions : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        kernel = addLibrary(QStringLiteral("Kernel"),
                            {declare(QStringLiteral("GetTickCount"), QStringLiteral("kernel32")),
                             declare(QStringLiteral("Beep"), QStringLiteral("Kernel32.DLL")),
                             declare(QStringLiteral("MessageBeep"), QStringLiteral("user32")),
                             constant(QStringLiteral("BEEP_LOUD")),
                             {QStringLiteral("BEEPER"),
                              QStringLiteral("Type BEEPER\r\n    Tone As Long\r\nEnd Type"),
                              ApiType::Types,
                              {}},
                             {QStringLiteral("BeepKind"),
                              QStringLiteral("Enum BeepKind\r\n    Short\r\nEnd Enum"),
                              ApiType::Enums,
                              {}}});
        addLibrary(QStringLiteral("Extras"),
                   {declare(QStringLiteral("GetTickCount"), QStringLiteral("winmm")),
                    constant(QStringLiteral("TICKS"))});
    }

    // The LibID of Kernel, set by SetUp. Tests narrow by it, and the bulk constants are added to
    // it.
    int kernel = 0;
};

// Each option narrows the rows as it says; a library or DLL left out is
// every one of them.
TEST_F(TypedOptions, ChooseTheRows) {
    const struct {
        const char* label;
        SearchOptions options;
        QStringList expected;
    } cases[] = {
        {"any part of the name, every library",
         optionsOf(QStringLiteral("tick")),
         {QStringLiteral("GetTickCount@Kernel"), QStringLiteral("GetTickCount@Extras")}},
        {"start of the name",
         optionsOf(QStringLiteral("beep"), SearchColumn::Name, SearchMatch::StartOfWord),
         {QStringLiteral("Beep@Kernel")}},
        {"any part of the statement",
         optionsOf(QStringLiteral("\"user32\""), SearchColumn::Statement),
         {QStringLiteral("MessageBeep@Kernel")}},
        {"start of the statement",
         optionsOf(QStringLiteral("Declare Function Get"), SearchColumn::Statement,
                   SearchMatch::StartOfWord),
         {QStringLiteral("GetTickCount@Kernel"), QStringLiteral("GetTickCount@Extras")}},
        {"one library",
         [&] {
             SearchOptions o = optionsOf(QStringLiteral("tick"));
             o.libraryId = kernel;
             return o;
         }(),
         {QStringLiteral("GetTickCount@Kernel")}},
        {"one DLL, spelled otherwise",
         [&] {
             // An empty text matches every name, so the library and the DLL alone choose the rows.
             // KERNEL32.dll takes both "kernel32" and "Kernel32.DLL", as neither letter case nor
             // the ending counts, and leaves out MessageBeep of user32.
             SearchOptions o = optionsOf(QString());
             o.libraryId = kernel;
             o.dll = QStringLiteral("KERNEL32.dll");
             return o;
         }(),
         {QStringLiteral("Beep@Kernel"), QStringLiteral("GetTickCount@Kernel")}},
        {"every DLL of the library",
         [&] {
             // The same options without the DLL, so MessageBeep joins the two rows of the case
             // before.
             SearchOptions o = optionsOf(QString());
             o.libraryId = kernel;
             return o;
         }(),
         {QStringLiteral("Beep@Kernel"), QStringLiteral("GetTickCount@Kernel"),
          QStringLiteral("MessageBeep@Kernel")}},
        {"a DLL narrows declarations only",
         [] {
             // Constants have no DLL, so if the option were applied to them nothing would be
             // found. It is passed over, and the constants of both libraries come back.
             SearchOptions o = optionsOf(QStringLiteral("*"));
             o.apiType = ApiType::Constants;
             o.dll = QStringLiteral("kernel32");
             return o;
         }(),
         {QStringLiteral("BEEP_LOUD@Kernel"), QStringLiteral("TICKS@Extras")}},
        {"types",
         [] {
             SearchOptions o = optionsOf(QStringLiteral("beep"));
             o.apiType = ApiType::Types;
             return o;
         }(),
         {QStringLiteral("BEEPER@Kernel")}},
        {"enums",
         [] {
             SearchOptions o = optionsOf(QStringLiteral("beep"));
             o.apiType = ApiType::Enums;
             return o;
         }(),
         {QStringLiteral("BeepKind@Kernel")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The order counts too: the two GetTickCount rows have equal names, and the one from
        // Kernel, added first, leads.
        EXPECT_EQ(namesOf(findHits(context.database(), c.options)), c.expected);
    }
}

// The numbers the database stores, read back as types; others are none.
TEST(ApiTypes, StoredNumbersConvertBothWays) {
    for (ApiType type : kApiTypes)
        EXPECT_EQ(apiTypeOf(apiTypeId(type)), type);
    // The round trip above would still hold if the types were renumbered, but rows already stored
    // would then be read as another type. These two lines pin the first and the last number.
    EXPECT_EQ(apiTypeId(ApiType::Declares), 1);
    EXPECT_EQ(apiTypeId(ApiType::Enums), 4);
    // 0 and 5 lie just outside the stored range of 1 to 4, the others further off.
    for (qint64 unknown : {0, 5, 9, -2})
        EXPECT_EQ(apiTypeOf(unknown), std::nullopt) << unknown;
}

class Runner : public TypedOptions {
protected:
    // Waits for the runner's next finished(); null when none came.
    SearchOutcomePtr next(QSignalSpy& spy) {
        // An outcome may be in the spy already, and wait() returns true for a new signal alone, so
        // the spy is looked at first. Waiting runs the event loop, for a minute at most.
        if (spy.isEmpty() && !spy.wait(60000))
            return nullptr;
        // Taking the outcome out leaves the spy empty, so a later isEmpty() tells whether another
        // one came.
        return spy.takeFirst().at(0).value<SearchOutcomePtr>();
    }

    // A search that reads many statements: no run of three plain
    // characters leads it to the index.
    SearchOptions slowSearch() {
        // The rows are added through the context's own database, so the tests call this before
        // they start the runner.
        addBulkConstants(kernel, 60000);
        SearchOptions o = optionsOf(QStringLiteral("BULK*9?9?"), SearchColumn::Statement);
        // With the default type the search would pass over the bulk constants.
        o.apiType = ApiType::Constants;
        return o;
    }

    // Replaces the database file with one whose only tick is StickyTicks,
    // as a compact or repair replaces it, and opens it again.
    void replaceTheFile() {
        const QString other = path(QStringLiteral("other.mdb"));
        {
            // The block ends the second context before its file is copied, so nothing holds that
            // file open by then.
            createSuppliedDatabase(other);
            AppContext otherContext(other);
            otherContext.open();
            otherContext.database().Execute(
                QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, 'Other')"));
            otherContext.database().Execute(
                QStringLiteral(
                    "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID, "
                    "DLL) VALUES ('StickyTicks', 'Declare Sub StickyTicks Lib \"k\" ()', "
                    "1, ?, 'k')"),
                {apiTypeId(ApiType::Declares)});
            // Rows inserted by plain SQL are not in the search index until this call.
            indexLibrary(otherContext.database(), 1);
        }
        context.close();
        // QFile::copy does not overwrite, so the old file has to go first, and the context is
        // closed before that because some platforms refuse to remove an open file. A failed ASSERT
        // here leaves this helper, not the test that called it.
        ASSERT_TRUE(QFile::remove(databasePath()));
        ASSERT_TRUE(QFile::copy(other, databasePath()));
        context.open();
    }
};

TEST_F(Runner, FindsWhatTheServiceFinds) {
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    const SearchOptions o = optionsOf(QStringLiteral("beep"));
    const quint64 search = runner.start(o);
    // A search counts as running as soon as start() returns, before its outcome is taken.
    EXPECT_TRUE(runner.running());
    const SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    // The number start() returned comes back in the outcome, which is how a caller matches the
    // two.
    EXPECT_EQ(outcome->search, search);
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(namesOf(outcome->hits), namesOf(findHits(context.database(), o)));
    EXPECT_FALSE(runner.running());
}

// A slow search, superseded by a fast one before it ends: only the fast
// one's hits arrive.
TEST_F(Runner, ANewerSearchSupersedesARunningOne) {
    const SearchOptions slow = slowSearch();
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    runner.start(slow);
    const quint64 fast = runner.start(optionsOf(QStringLiteral("GetTick")));
    const SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->search, fast);
    // Stopping the slow search must not show up as a failure of the fast one.
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(namesOf(outcome->hits), (QStringList{QStringLiteral("GetTickCount@Kernel"),
                                                   QStringLiteral("GetTickCount@Extras")}));
    // The event loop runs a little longer, so that a late outcome of the slow search would reach
    // the spy.
    QTest::qWait(50);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_FALSE(runner.running());
}

TEST_F(Runner, AFailureComesWithItsNumber) {
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    // The bracket is never closed. start() accepts the text all the same, and the error arrives in
    // the outcome instead of being thrown here.
    runner.start(optionsOf(QStringLiteral("Get[Tick")));
    const SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->failure);
    EXPECT_EQ(outcome->failure->number(), ErrNo::InvalidPattern);
    EXPECT_TRUE(outcome->hits.empty());

    // A closed connection starts nothing.
    context.database().Close();
    // Unlike a bad pattern, a closed connection is reported by start() itself, as an exception to
    // the caller.
    try {
        runner.start(optionsOf(QStringLiteral("Get")));
        ADD_FAILURE() << "started";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::ObjectClosed);
    }
    // The refused start leaves no search counted as running.
    EXPECT_FALSE(runner.running());
}

// The context closing (a compact, a repair) stops a running search, which
// then never arrives, and lets go of the file.
TEST_F(Runner, ClosingTheContextStopsTheSearchAndLetsGoOfTheFile) {
    const SearchOptions slow = slowSearch();
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    runner.start(slow);
    NoProgress quiet;
    // Where an open file cannot be replaced, this fails unless the runner
    // has closed its connection.
    compactDatabase(context, quiet);
    EXPECT_FALSE(runner.running());
    QTest::qWait(50);
    EXPECT_TRUE(spy.isEmpty());

    // The same runner serves again after the compact, with no call to prepare it.
    runner.start(optionsOf(QStringLiteral("GetTick")));
    const SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(outcome->hits.size(), 2u);
}

// After the file is replaced, the next search reads the new file.
TEST_F(Runner, TheNextSearchReadsAReplacedFile) {
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    // This first search makes the runner read the old file, so the second one shows that nothing
    // of it is kept.
    runner.start(optionsOf(QStringLiteral("tick")));
    SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->hits.size(), 2u);

    replaceTheFile();

    runner.start(optionsOf(QStringLiteral("tick")));
    outcome = next(spy);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failure);
    // The old file would give two GetTickCount rows for the same text.
    EXPECT_EQ(namesOf(outcome->hits), QStringList{QStringLiteral("StickyTicks@Other")});
}

// Held while the file is replaced: a running search stops and never
// arrives; one started meanwhile touches neither the context nor the file,
// and runs at resume on the new file, under its number.
TEST_F(Runner, AHeldRunnerKeepsOffTheFileUntilResumed) {
    const SearchOptions slow = slowSearch();
    SearchRunner runner(context);
    QSignalSpy spy(&runner, &SearchRunner::finished);
    runner.start(slow);
    // The hold comes before the context closes, and from here on start() queues a search instead
    // of running it.
    runner.hold();
    context.close();
    // Without the hold a closed database would make start() throw. Here it returns a number at
    // once, and the search counts as running while it waits.
    const quint64 waiting = runner.start(optionsOf(QStringLiteral("tick")));
    EXPECT_TRUE(runner.running());
    replaceTheFile();
    QTest::qWait(50);
    // replaceTheFile() has opened the context again, yet nothing arrived: an open context does not
    // release the waiting search, resume() does.
    EXPECT_TRUE(spy.isEmpty());

    runner.resume();
    const SearchOutcomePtr outcome = next(spy);
    ASSERT_TRUE(outcome);
    // The number given while held is still the one reported.
    EXPECT_EQ(outcome->search, waiting);
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(namesOf(outcome->hits), QStringList{QStringLiteral("StickyTicks@Other")});
    EXPECT_FALSE(runner.running());
    // The slow search stopped by the hold does not come back after resume().
    QTest::qWait(50);
    EXPECT_TRUE(spy.isEmpty());
}

} // namespace

namespace {
// After few hits a counting search tells, on its own thread, where else the
// text is: by name in the other types, else in the full text.
TEST_F(Runner, FewHitsAreFollowedByTheOtherTypesCounts) {
    using Counts = std::vector<std::pair<ApiType, qint64>>;
    const struct {
        const char* text;
        ApiType type;
        Counts byName, inFullText;
    } cases[] = {
        {"beep",
         ApiType::Declares,
         {{ApiType::Constants, 1}, {ApiType::Types, 1}, {ApiType::Enums, 1}},
         {}},
        {"tick", ApiType::Constants, {{ApiType::Declares, 2}}, {}},
        {"Tone", ApiType::Declares, {}, {{ApiType::Types, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SearchRunner runner(context);
        QSignalSpy finished(&runner, &SearchRunner::finished);
        QSignalSpy counted(&runner, &SearchRunner::otherMatches);
        SearchOptions o = optionsOf(QString::fromLatin1(c.text));
        o.apiType = c.type;
        const quint64 search = runner.start(o, true);
        ASSERT_TRUE(next(finished));
        // It may have come while the hits were awaited.
        ASSERT_TRUE(!counted.isEmpty() || counted.wait(60000));
        EXPECT_EQ(counted.first().at(0).toULongLong(), search);
        const auto matches = counted.first().at(1).value<OtherMatchesPtr>();
        EXPECT_EQ(matches->byName, c.byName);
        EXPECT_EQ(matches->inFullText, c.inFullText);

        // Without counting, nothing follows the hits.
        counted.clear();
        runner.start(o);
        ASSERT_TRUE(next(finished));
        EXPECT_FALSE(counted.wait(200));
    }
}
} // namespace

namespace {

// Typing in a large file: a walk of many names sends its first screen of
// hits first, the first of the whole result in order; a search the index
// narrows, a search by statement, a small file and Search itself send the
// whole result alone.
TEST_F(Runner, TypingInALargeFileShowsTheFirstHitsFirst) {
    const SearchOptions small = optionsOf(QStringLiteral("e"));
    {
        SearchRunner runner(context);
        QSignalSpy first(&runner, &SearchRunner::firstHits);
        QSignalSpy finished(&runner, &SearchRunner::finished);
        runner.start(small, true);
        ASSERT_TRUE(next(finished));
        EXPECT_TRUE(first.isEmpty()) << "a small file is quick whole";
    }
    addBulkConstants(kernel, 60000);
    SearchOptions many = optionsOf(QStringLiteral("U"));
    many.apiType = ApiType::Constants;
    SearchOptions started =
        optionsOf(QStringLiteral("BULK_1"), SearchColumn::Name, SearchMatch::StartOfWord);
    started.apiType = ApiType::Constants;
    for (const SearchOptions& o : {many, started}) {
        SCOPED_TRACE(o.text.toStdString());
        SearchRunner runner(context);
        QSignalSpy first(&runner, &SearchRunner::firstHits);
        QSignalSpy finished(&runner, &SearchRunner::finished);
        const quint64 search = runner.start(o, true);
        const SearchOutcomePtr whole = next(finished);
        ASSERT_TRUE(whole);
        ASSERT_EQ(first.size(), 1);
        const auto firstHits = first.first().at(0).value<SearchOutcomePtr>();
        EXPECT_EQ(firstHits->search, search);
        EXPECT_TRUE(firstHits->firstHitsOnly);
        EXPECT_FALSE(whole->firstHitsOnly);
        ASSERT_GT(whole->hits.size(), firstHits->hits.size());
        ASSERT_GE(firstHits->hits.size(), 100u);
        const std::vector<Hit> head(whole->hits.begin(),
                                    whole->hits.begin() + qsizetype(firstHits->hits.size()));
        EXPECT_EQ(namesOf(firstHits->hits), namesOf(head));
        for (size_t i = 0; i < head.size(); ++i)
            EXPECT_EQ(firstHits->hits[i].id, head[i].id);
    }
    SearchOptions narrowed = optionsOf(QStringLiteral("ULK_1"));
    narrowed.apiType = ApiType::Constants;
    SearchOptions statements = optionsOf(QStringLiteral("U"), SearchColumn::Statement);
    statements.apiType = ApiType::Constants;
    for (const auto& [o, typing] :
         {std::pair(narrowed, true), std::pair(statements, true), std::pair(many, false)}) {
        SCOPED_TRACE(o.text.toStdString());
        SearchRunner runner(context);
        QSignalSpy first(&runner, &SearchRunner::firstHits);
        QSignalSpy finished(&runner, &SearchRunner::finished);
        runner.start(o, typing);
        ASSERT_TRUE(next(finished));
        EXPECT_TRUE(first.isEmpty());
    }
}

} // namespace
