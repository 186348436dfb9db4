// The search index follows what the program stores: an import adds its
// library when it is complete, a removal takes the items out, a compact keeps
// it, a repair and an older file get it built from the rows.
#include "database/SearchIndex.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "database/ListedItems.h"
#include "database/Maintenance.h"
#include "database/Schema.h"
#include "platform/core/Engine.h"
#include "platform/core/Progress.h"
#include "platform/core/Trigrams.h"
#include "search/Search.h"
#include "support/Fixtures.h"
#include "support/UnsoundRows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace {

// Calls back at every report.
class ProgressLog : public Progress {
public:
    // May be left empty, and report then calls nothing. A test sets cancel from inside this
    // callback, which stops an import at a chosen moment.
    std::function<void()> onReport;
    bool cancel = false;
    QStringList reports;
    // The report is stored before the callback runs, so a callback that looks at reports finds the
    // current one already counted.
    void report(qint64 done, qint64 total, const QString& text) override {
        reports << QStringLiteral("%1 %2/%3").arg(text).arg(done).arg(total);
        if (onReport)
            onReport();
    }
    bool cancelled() override { return cancel; }
};

// The statements differ in the name alone, so the trigrams of the words around it occur in all the
// items made here. That makes them useless for a search, and the name's own trigrams rare beside
// them.
TestItem declare(const QString& name) {
    return {name, QStringLiteral("Declare Function %1 Lib \"k32\" () As Long").arg(name),
            ApiType::Declares, QStringLiteral("k32")};
}

// Checks the index from three sides: indexed asks the trigram tables directly, searched goes
// through the search itself, and postingsOf decodes the stored rows. A test picks the side its
// case could break.
class SearchIndex : public DatabaseTest {
protected:
    // Enough items that the trigrams of the tests are rare.
    void SetUp() override {
        // Has to come first: addLibrary needs the database that the base class sets up.
        DatabaseTest::SetUp();
        std::vector<TestItem> items;
        items.reserve(20);
        for (int i = 0; i < 20; ++i)
            items.push_back(declare(QStringLiteral("Filler%1").arg(i)));
        filler = addLibrary(QStringLiteral("Filler"), items);
    }
    // How many items of the trigram table hold the text.
    int indexed(const TrigramTable& table, const QString& text) {
        // The text goes in as a pattern with a * on both sides, so it may stand anywhere in a name
        // or statement. Table names cannot be bound in SQL, hence the one arg; the trigram query
        // itself is bound.
        return scalar(QStringLiteral("SELECT count(*) FROM trigram_match('%1', ?)")
                          .arg(QLatin1String(table.table)),
                      {trigramQueryFor(patternTrigrams(u'*' + text + u'*'))})
            .toInt();
    }
    // The items of the libraries in the index, but for the filler.
    int listed() {
        // Counts the stored items of libraries that have at least one row in either trigram table.
        // It does not look at the ids within those rows, so one indexed item makes its whole
        // library count; indexed tells about single items.
        return scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID <> ? AND "
                                     "LibID IN (SELECT LibID FROM %1 UNION SELECT LibID FROM "
                                     "%2)")
                          .arg(QLatin1String(kNameTrigrams.table),
                               QLatin1String(kStatementTrigrams.table)),
                      {filler})
            .toInt();
    }
    // No row of the index belongs to a library without items, and every
    // row counts the ids it holds.
    void expectSound() {
        // Looks at the rows as SQL sees them, without decoding Ids. Whether Items equals the
        // number of decoded ids is checked in postingsOf.
        for (const TrigramTable& t : {kNameTrigrams, kStatementTrigrams}) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE LibID NOT IN (SELECT "
                                            "LibID FROM APIStatements) OR Items < 1")
                                 .arg(QLatin1String(t.table)))
                          .toInt(),
                      0);
        }
    }
    // Names found by the search, which must take the trigram index.
    QStringList searched(const QString& text) {
        // The names come in the order findHits gives them, and the tests compare that order too.
        // Constants and types are not among them, as the options ask for declarations.
        SearchOptions o;
        o.text = text;
        o.apiType = ApiType::Declares;
        // Without a trigram query the search could still find the right names by reading the rows,
        // and a broken index would go unnoticed.
        EXPECT_FALSE(planSearch(context.database(), o).trigramQuery.isEmpty());
        QStringList names;
        for (const Hit& hit : findHits(context.database(), o))
            names << hit.name;
        return names;
    }
    // The names run from prefix0 to prefix(count - 1): with Quux and 30 they are Quux0 to Quux29.
    // Tests count their hits from this.
    QString declarations(const QString& prefix, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("Declare Function %1%2 Lib \"k32\" () As Long\r\n")
                        .arg(prefix)
                        .arg(i);
        return writeFile(prefix + QStringLiteral(".txt"), text.toUtf8());
    }

    // A library of count declarations and constants of mixed names in no
    // order, some not ASCII.
    QString mixedLibrary(const QString& prefix, int count) {
        // The generator has a fixed seed and its numbers are taken by remainder. The sequence of
        // mt19937 is laid down by the C++ standard, while that of its distributions is not, so the
        // file is the same on each run and with each standard library.
        const char* const words[] = {"Get",   "Set",  "Window", "Text", "Reg",    "Key",  "Open",
                                     "Close", "File", "Ex",     "Info", "Device", "Caps", "Mem"};
        std::mt19937 random(7);
        QString text;
        for (int i = 0; i < count; ++i) {
            QString name = prefix;
            for (int w = 0; w < 3; ++w)
                name += QLatin1String(words[random() % std::size(words)]);
            // Makes equal names rare without ruling them out, so nothing may rely on a name being
            // unique here.
            name += QString::number(random() % 100000);
            // Puts letters outside ASCII into items 0, 50, 100 and so on, which is 400 of 20000.
            // They take several bytes in UTF-8 and have upper and lower case forms, so folding and
            // cutting into trigrams are tried on them as well.
            if (i % 50 == 0)
                name += QStringLiteral("Gr\u00FC\u00DFe\u03A9");
            // Items 0, 3, 6 and so on become constants, the others declarations: of 20000 items
            // 6667 are constants and 13333 are declarations, and the latter are what searched can
            // find.
            text +=
                i % 3 == 0
                    ? QStringLiteral("Public Const %1 As Long = &H%2\r\n").arg(name).arg(i, 0, 16)
                    : QStringLiteral("Declare Function %1 Lib \"k32\" (ByVal h%2 As Long) As "
                                     "Long\r\n")
                          .arg(name)
                          .arg(i % 7);
        }
        return writeFile(prefix + QStringLiteral(".txt"), text.toUtf8());
    }
    // Every trigram of the library in the table with its ids, its rows
    // joined; each row as sound as a search needs it.
    using Postings = std::map<qint64, std::vector<qint64>>;
    // Brings the rows into a form that does not depend on how they were split: a trigram with ids
    // 1 and 2 in one row and 5 in another gives 1, 2, 5, the same as one row with all three. Two
    // ways of building an index can so be compared with ==.
    Postings postingsOf(const TrigramTable& table, qint64 libId) {
        Postings all;
        dao::Recordset rs = context.database().OpenRecordset(
            QStringLiteral("SELECT Trigram, FirstID, Items, Ids FROM %1 WHERE LibID = ?")
                .arg(QLatin1String(table.table)),
            {libId});
        for (; !rs.EOF_(); rs.MoveNext()) {
            const QByteArray bytes = rs.Field(3).toByteArray();
            std::vector<qint64> ids;
            trigrams::decode(bytes.constData(), size_t(bytes.size()), ids);
            // The three columns beside Ids repeat what the blob holds, and a row where they
            // disagree is broken: Items is the number of ids, the ids ascend, and FirstID is the
            // first of them.
            EXPECT_EQ(qint64(ids.size()), rs.Field(2).toLongLong());
            EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
            EXPECT_EQ(ids.empty() ? 0 : ids.front(), rs.Field(1).toLongLong());
            std::vector<qint64>& held = all[rs.Field(0).toLongLong()];
            held.insert(held.end(), ids.begin(), ids.end());
        }
        // The query has no ORDER BY, so the rows of one trigram may be joined in any order;
        // sorting makes the lists comparable.
        for (auto& entry : all)
            std::sort(entry.second.begin(), entry.second.end());
        return all;
    }
    // Looks at the statement table alone. Tests use it while items are still being fed, to see
    // whether postings were already written out.
    int rowsOf(qint64 libId) {
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE LibID = ?")
                          .arg(QLatin1String(kStatementTrigrams.table)),
                      {libId})
            .toInt();
    }
    // The trigrams of the library held in more than one row.
    int splitTrigrams(qint64 libId) {
        // A build that holds all postings in memory writes one row for each trigram; writing
        // midway leaves a trigram with a row from each write it occurred in. A result above 0
        // therefore tells that postings were written before the end.
        return scalar(QStringLiteral("SELECT count(*) FROM (SELECT Trigram FROM %1 WHERE LibID = "
                                     "? GROUP BY Trigram HAVING count(*) > 1)")
                          .arg(QLatin1String(kStatementTrigrams.table)),
                      {libId})
            .toInt();
    }

    // LibID of the library from SetUp, which listed and some queries leave out of their counts.
    int filler = 0;
};

TEST_F(SearchIndex, AnImportEntersTheIndexWhenItsLastItemIsStored) {
    const QString file = declarations(QStringLiteral("Quux"), 30);
    LibraryImport import(context);
    import.storeLibrary(QStringLiteral("Quux"));
    ProgressLog progress;
    int reports = 0;
    // Runs during the import, at each report: until storeItems is done, a search must not see a
    // part of the library.
    progress.onReport = [&] {
        ++reports;
        EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Quux")), 0);
    };
    import.storeItems(file, QStringLiteral("Quux.txt"), progress);
    // Makes sure the check in the callback ran several times; with no reports it would have passed
    // without testing anything.
    EXPECT_GT(reports, 2);
    EXPECT_FALSE(import.unfinished());
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Quux")), 30);
    EXPECT_EQ(indexed(kStatementTrigrams, QStringLiteral("Quux")), 30);
    // What every declaration repeats is left out.
    EXPECT_EQ(indexed(kStatementTrigrams, QStringLiteral("Declare Function")), 0);
    EXPECT_EQ(listed(), 30);
    // Quux2 and Quux20 to Quux29 make 11. The small q in the text shows that the search ignores
    // case.
    EXPECT_EQ(searched(QStringLiteral("quux2")).size(), 11);
    expectSound();
}

TEST_F(SearchIndex, ACancelledImportLeavesNothingInTheIndex) {
    const QString file = declarations(QStringLiteral("Quux"), 30);
    LibraryImport import(context);
    import.storeLibrary(QStringLiteral("Quux"));
    ProgressLog progress;
    // Becomes true at the fourth report, which is already in the list when this runs.
    progress.onReport = [&] {
        progress.cancel = progress.reports.size() > 3;
    };
    import.storeItems(file, QStringLiteral("Quux.txt"), progress);
    // Had the import finished before it saw the cancel, the rest would test a plain removal. The
    // cancelled import leaves its library behind, and removeLibrary has to be called to take it
    // out.
    ASSERT_TRUE(import.unfinished());
    import.removeLibrary();
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Quux")), 0);
    EXPECT_EQ(listed(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                     {import.libraryId()})
                  .toInt(),
              0);
}

// The postings gathered while the items are stored are those indexLibrary
// reads back from them, also when the memory's limit writes them midway.
TEST_F(SearchIndex, AnImportGathersThePostingsTheItemsHold) {
    // The first case keeps the usual limit, under which the whole library fits in memory. The
    // second sets 16 << 10, or 16384 bytes, far too little for 20000 items.
    const struct {
        const char* name;
        size_t postingsInMemory;
        bool split;
    } cases[] = {{"in memory", kPostingsInMemory, false}, {"written midway", 16 << 10, true}};
    const QString file = mixedLibrary(QStringLiteral("Mixed"), 20000);
    const QStringList patterns = {QStringLiteral("WindowText"), QStringLiteral("r\u00FC\u00DFe"),
                                  QStringLiteral("Caps1")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in both cases and before the import is made, since the context lives on from one
        // turn to the next.
        context.importPostingsBytes = c.postingsInMemory;
        LibraryImport import(context);
        import.storeLibrary(QString::fromLatin1(c.name));
        ProgressLog progress;
        import.storeItems(file, QStringLiteral("Mixed.txt"), progress);
        ASSERT_FALSE(import.unfinished());
        const qint64 libId = import.libraryId();
        // Shows that the limit had the effect the case is about; otherwise both cases could take
        // the same path unnoticed.
        EXPECT_EQ(splitTrigrams(libId) > 0, c.split);
        // Kept before indexLibrary below replaces the rows. In the second turn the library of the
        // first is still stored, so the searches find names from both, before and after alike.
        const Postings names = postingsOf(kNameTrigrams, libId);
        const Postings statements = postingsOf(kStatementTrigrams, libId);
        std::vector<QStringList> found;
        for (const QString& pattern : patterns)
            found.push_back(searched(pattern));

        indexLibrary(context.database(), libId);
        // The split rows have gone, which proves that indexLibrary wrote the index anew and that
        // the comparisons after it are not between a thing and itself.
        EXPECT_EQ(splitTrigrams(libId), 0);
        EXPECT_EQ(postingsOf(kNameTrigrams, libId), names);
        EXPECT_EQ(postingsOf(kStatementTrigrams, libId), statements);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(searched(patterns[qsizetype(i)]), found[i])
                << patterns[qsizetype(i)].toStdString();
        // Two empty lists would be equal as well, so at least one pattern must find something.
        EXPECT_FALSE(found[0].isEmpty());
        expectSound();
    }
}

// Fed other ids than the library holds, the indexer reads the library back
// at the end, and what it wrote before goes.
TEST_F(SearchIndex, AnIndexerFedOtherItemsThanStoredIndexesTheStoredOnes) {
    const QString file = mixedLibrary(QStringLiteral("Fed"), 30000);
    LibraryImport import(context);
    import.storeLibrary(QStringLiteral("Fed"));
    ProgressLog progress;
    import.storeItems(file, QStringLiteral("Fed.txt"), progress);
    ASSERT_FALSE(import.unfinished());
    const qint64 libId = import.libraryId();
    dao::Database& db = context.database();
    // Builds the index from the stored rows; its postings are the yardstick for all the cases
    // below.
    indexLibrary(db, libId);
    const Postings names = postingsOf(kNameTrigrams, libId);
    const Postings statements = postingsOf(kStatementTrigrams, libId);
    struct Row {
        qint64 id;
        QString name, statement;
    };
    std::vector<Row> rows;
    // Ordered by id, because the first case feeds the rows as they stand here and the others are
    // changed copies of this order.
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT id, DisplayName, Statement FROM APIStatements WHERE LibID = ? "
                       "ORDER BY id"),
        {libId});
    for (; !rs.EOF_(); rs.MoveNext())
        rows.push_back({rs.Field(0).toLongLong(), rs.Field(1).toString(), rs.Field(2).toString()});
    rs.Close();
    // The cases below take row 15000 and the last row, so the count has to be right before they
    // are made.
    ASSERT_EQ(rows.size(), 30000u);
    // From here the wrong feeds are made. For stored ids 1, 2, 3, 4 they would be 4 3 2 1, then
    // one missing in the middle, then 2 3 4 1, and last 1 2 3 4 5, where 5 is not stored.
    std::vector<Row> reversed(rows.rbegin(), rows.rend());
    std::vector<Row> oneLeftOut = rows;
    oneLeftOut.erase(oneLeftOut.begin() + 15000);
    std::vector<Row> lateOne = rows;
    std::rotate(lateOne.begin(), lateOne.begin() + 1, lateOne.end());
    std::vector<Row> twice = rows;
    twice.push_back({rows.back().id + 1, rows.back().name, rows.back().statement});
    // The cases refer to the vectors above instead of copying them, so those must live as long as
    // this table. In the rotated feed the order breaks at the very last item, when rows have long
    // been written; finish then has to take them out again.
    const struct {
        const char* name;
        const std::vector<Row>& fed;
        bool written; // rows written before the end: more batches than add lets wait
    } cases[] = {{"every item in order", rows, true},
                 {"descending", reversed, false},
                 {"one left out", oneLeftOut, true},
                 {"the first last, after writes", lateOne, true},
                 {"an item more", twice, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the index of the library first, so that the rows counted after the feeding can
        // come from add alone.
        unindexLibrary(db, libId);
        // The small limit of 1024 makes add write rows on the way in the cases marked as written.
        LibraryIndexer indexer(libId, 1 << 10);
        for (const Row& row : c.fed)
            indexer.add(db, row.id, row.name, row.statement);
        // Has to stand between the last add and finish, since finish writes rows in any case.
        EXPECT_EQ(rowsOf(libId) > 0, c.written);
        indexer.finish(db);
        // Compared with the stored items and not with the fed ones: whatever add was given, the
        // finished index must be that of the library.
        EXPECT_EQ(postingsOf(kNameTrigrams, libId), names);
        EXPECT_EQ(postingsOf(kStatementTrigrams, libId), statements);
    }
}

// A cancel after the memory's limit wrote postings takes them out with the
// library.
TEST_F(SearchIndex, ACancelAfterPostingsWereWrittenLeavesNone) {
    const QString file = mixedLibrary(QStringLiteral("Gone"), 20000);
    // The lowest limit above 0, so that postings are written out early and a report comes while
    // rows are there.
    context.importPostingsBytes = 1;
    context.importFrameMs = 0;
    LibraryImport import(context);
    import.storeLibrary(QStringLiteral("Gone"));
    ProgressLog progress;
    // Asks for the cancel once rows of this library are in the table, and not before.
    progress.onReport = [&] {
        progress.cancel = rowsOf(import.libraryId()) > 0;
    };
    import.storeItems(file, QStringLiteral("Gone.txt"), progress);
    // The cancel comes from rows being there, so an unfinished import also proves that postings
    // had been written. Without this the checks for 0 below could pass on an import that never
    // wrote any.
    ASSERT_TRUE(import.unfinished());
    import.removeLibrary();
    // Looks at the statement table; listed covers the names table as well. The import still knows
    // its library's id after the removal, which the query needs.
    EXPECT_EQ(rowsOf(import.libraryId()), 0);
    EXPECT_EQ(listed(), 0);
    expectSound();
}

TEST_F(SearchIndex, ARemovalTakesItsItemsOutAndARenameChangesNothing) {
    const int kept = addLibrary(QStringLiteral("Kept"), {declare(QStringLiteral("KeptOne")),
                                                         declare(QStringLiteral("KeptTwo"))});
    const int gone = addLibrary(QStringLiteral("Gone"), {declare(QStringLiteral("GoneOne"))});
    // Items stored past the index, as no command of the program stores them,
    // more than the index holds: taking out what never went in would break
    // its counts.
    for (int i = 0; i < 30; ++i)
        context.database().Execute(
            QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                           "VALUES (?, 'Declare Function Past Lib \"k32\" () As Long', ?, 1)"),
            {QStringLiteral("Past%1").arg(i), gone});
    // One call both renames a library and removes another, so the two must not disturb each other
    // within it.
    NoProgress quiet;
    saveLibraries(context, {{kept, QStringLiteral("Renamed")}}, {gone}, quiet);

    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("GoneOne")), 0);
    EXPECT_EQ(indexed(kStatementTrigrams, QStringLiteral("GoneOne")), 0);
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("KeptOne")), 1);
    // These are KeptOne and KeptTwo. The index refers to a library by LibID, so a new library name
    // needs no change in it.
    EXPECT_EQ(listed(), 2);
    expectSound();
    EXPECT_EQ(searched(QStringLiteral("KeptT")), QStringList{QStringLiteral("KeptTwo")});
}

TEST_F(SearchIndex, ACompactKeepsTheIndex) {
    addLibrary(QStringLiteral("Lib"),
               {declare(QStringLiteral("Alpha")), declare(QStringLiteral("Beta"))});
    NoProgress quiet;
    // The context is open again on the compacted file when this returns, and the checks go on
    // through it.
    compactDatabase(context, quiet);
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Alpha")), 1);
    EXPECT_EQ(listed(), 2);
    // The text starts in the middle of the name, which a lookup by the beginning of a name could
    // not find.
    EXPECT_EQ(searched(QStringLiteral("lph")), QStringList{QStringLiteral("Alpha")});
}

TEST_F(SearchIndex, ARepairBuildsTheIndexFromTheRowsItKept) {
    const int lib = addLibrary(QStringLiteral("Lib"), {declare(QStringLiteral("Alpha"))});
    // This row goes in without the index learning of it. Before the repair the index knows Alpha
    // alone; the 2 expected below can only come from reading the rows.
    context.database().Execute(
        QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                       "VALUES ('Alphabet', 'Declare Function Alphabet Lib \"k32\" () As Long', "
                       "?, 1)"),
        {lib});
    NoProgress quiet;
    repairDatabase(context, quiet);
    // The counts below query the trigram tables, so there is no point in going on without them.
    ASSERT_TRUE(hasSearchIndex(context.database()));
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Alpha")), 2);
    EXPECT_EQ(indexed(kStatementTrigrams, QStringLiteral("Alpha")), 2);
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(searched(QStringLiteral("lph")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alphabet")}));
    expectSound();
}

// What the index holds, in a fixed order: every library's trigrams with
// their ids, their rows joined, and the items its listed runs give.
QStringList indexContent(dao::Database& db) {
    QStringList content;
    for (const TrigramTable& t : {kNameTrigrams, kStatementTrigrams}) {
        // The map sorts by library and then trigram, which gives a fixed order although the query
        // asks for none.
        std::map<std::pair<qint64, qint64>, std::vector<qint64>> all;
        dao::Recordset rs = db.OpenRecordset(
            QStringLiteral("SELECT LibID, Trigram, Ids FROM %1").arg(QLatin1String(t.table)));
        for (; !rs.EOF_(); rs.MoveNext()) {
            // The view does not own its bytes, so they are decoded before MoveNext leaves the row.
            const QByteArrayView bytes = rs.bytes(2);
            std::vector<qint64>& ids = all[{rs.Integer(0), rs.Integer(1)}];
            // Adds to the ids already there, which is how the rows of a split trigram come
            // together in one list.
            trigrams::decode(bytes.data(), size_t(bytes.size()), ids);
        }
        for (auto& [key, ids] : all) {
            std::sort(ids.begin(), ids.end());
            QStringList numbers;
            for (qint64 id : ids)
                numbers << QString::number(id);
            content << QStringLiteral("%1 %2 %3: %4")
                           .arg(QLatin1String(t.table))
                           .arg(key.first)
                           .arg(key.second)
                           .arg(numbers.join(u' '));
        }
    }
    dao::Recordset runs =
        db.OpenRecordset(QStringLiteral("SELECT FirstID, LibID, Listed FROM %1 ORDER BY FirstID")
                             .arg(QLatin1String(kListedTable)));
    for (; !runs.EOF_(); runs.MoveNext()) {
        // A run holds many items in one row, and the texts made here name the library and the item
        // but not the run. Where one run ends and the next begins therefore does not count in a
        // comparison.
        ListedRun run(runs.Integer(0), runs.bytes(2));
        ListedItem item;
        qint64 id = 0;
        // The ids and the items of a run are read side by side, so place must move on with each
        // nextId.
        for (size_t place = 0; run.nextId(id); ++place) {
            // An item the run does not hold whole shows as type -1, and a missing name or DLL as a
            // dash, so such gaps take part in the comparison. item.dll is a place in the run's own
            // list of DLLs, negative for none.
            const bool whole = run.item(place, item);
            content << QStringLiteral("listed %1 %2: %3 %4 %5")
                           .arg(runs.Integer(1))
                           .arg(id)
                           .arg(whole ? item.apiTypeId : -1)
                           .arg(item.hasName ? QString::fromUtf8(item.name) : QStringLiteral("-"))
                           .arg(item.dll >= 0 ? QString::fromUtf8(run.dlls()[size_t(item.dll)])
                                              : QStringLiteral("-"));
        }
    }
    return content;
}

// A repair copies the index of a sound file and keeps it where it holds
// exactly what a rebuild would write (the rows a large import split stay
// split); an index that lacks rows, holds a garbled one, lags behind a
// changed item, sits beside an unfinished import or on a damaged page is
// built anew. Either way the repaired file holds and finds what a rebuild
// gives.
TEST_F(SearchIndex, ARepairKeepsTheCopiedIndexOnlyWhereItHoldsWhatTheItemsGive) {
    dao::Database& db = context.database();
    // kept tells whether the repair may keep the copied rows. The changes that are SQL alone leave
    // a database SQLite finds nothing wrong with, so the repair has to compare the index with the
    // items to notice them.
    const struct {
        const char* name;
        std::function<void(qint64 libId)> change;
        bool kept;
    } cases[] = {
        {"nothing changed", [](qint64) {}, true},
        {"the rows of a trigram gone",
         [&](qint64 libId) {
             // Takes all the rows of one trigram. The rows that stay are sound in themselves, so
             // checking row by row would miss the loss. ?1 stands twice and is bound once, and one
             // arg fills both %1.
             db.Execute(QStringLiteral("DELETE FROM %1 WHERE LibID = ?1 AND Trigram = (SELECT "
                                       "max(Trigram) FROM %1 WHERE LibID = ?1)")
                            .arg(QLatin1String(kNameTrigrams.table)),
                        {libId});
         },
         false},
        {"a row that counts one id too many",
         [&](qint64 libId) {
             // The ids stay right and the count beside them becomes wrong, for example 5 for four
             // ids.
             db.Execute(QStringLiteral("UPDATE %1 SET Items = Items + 1 WHERE LibID = ?1 AND "
                                       "Trigram = (SELECT min(Trigram) FROM %1 WHERE LibID = ?1)")
                            .arg(QLatin1String(kStatementTrigrams.table)),
                        {libId});
         },
         false},
        {"an item renamed beside the index",
         [&](qint64 libId) {
             // Changes the item and leaves the index as it was, so that it still holds the
             // trigrams of the old name under this id.
             db.Execute(QStringLiteral("UPDATE APIStatements SET DisplayName = 'Zyxwvut' WHERE id "
                                       "= (SELECT max(id) FROM APIStatements WHERE LibID = ?)"),
                        {libId});
         },
         false},
        {"the listed runs of the library gone",
         [&](qint64 libId) {
             // Both trigram tables stay complete here, so comparing them alone would not be
             // enough.
             db.Execute(
                 QStringLiteral("DELETE FROM %1 WHERE LibID = ?").arg(QLatin1String(kListedTable)),
                 {libId});
         },
         false},
        {"an import left unfinished",
         [&](qint64 libId) {
             // Its items, and the postings it had written so far.
             const qint64 unfinished = libId + 100;
             // Builds by hand what a broken import leaves: its library, an item, postings, and the
             // mark. The number libId + 100 keeps it clear of the libraries stored so far.
             db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, "
                                       "'Unfinished')"),
                        {unfinished});
             db.Execute(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                       "APITypeID) VALUES ('Partly', 'Declare Function Partly Lib "
                                       "\"k32\" () As Long', ?, 1)"),
                        {unfinished});
             // Copies the name postings of the sound library under the new LibID. Their ids belong
             // to the other library's items, so they fit nothing the unfinished one has stored.
             db.Execute(QStringLiteral("INSERT INTO %1 (Trigram, LibID, FirstID, Items, Ids) "
                                       "SELECT Trigram, ?, FirstID, Items, Ids FROM %1 WHERE "
                                       "LibID = ?")
                            .arg(QLatin1String(kNameTrigrams.table)),
                        {unfinished, libId});
             db.Execute(
                 QStringLiteral("INSERT INTO UnfinishedImports (LibID, ProcessID) VALUES (?, 1)"),
                 {unfinished});
         },
         false},
        {"a page of the postings damaged",
         [&](qint64) {
             // The page is looked up in the file by its path, so what is still in the write-ahead
             // log has to reach the file first.
             checkpoint();
             const qint64 page = middleLeafPage(databasePath(), kStatementTrigrams.table);
             // Page 1 holds the header and schema of an SQLite file; overwriting it would ruin the
             // whole file and not just the postings. On failure this leaves the lambda alone, and
             // the loop has to stop by itself.
             ASSERT_GT(page, 1);
             // Closed while the page is overwritten, so that no connection works on the file or
             // holds the old page in its cache.
             context.close();
             overwritePages(databasePath(), page, 1);
             context.open();
         },
         false},
    };
    // Libraries of earlier rounds stay in the database, so the number keeps the names of
    // libraries, files and items apart.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A library whose postings an import wrote midway: a rebuild writes
        // each trigram in one row.
        context.importPostingsBytes = 16 << 10;
        LibraryImport import(context);
        import.storeLibrary(QStringLiteral("Mixed %1").arg(++round));
        ProgressLog progress;
        import.storeItems(mixedLibrary(QStringLiteral("Mixed%1").arg(round), 8200),
                          QStringLiteral("Mixed.txt"), progress);
        ASSERT_FALSE(import.unfinished());
        const qint64 libId = import.libraryId();
        // Split rows are the mark by which the test tells a kept index from a rebuilt one, so
        // there must be some at the start.
        ASSERT_GT(splitTrigrams(libId), 0);
        c.change(libId);
        // A failed ASSERT inside change returns from the lambda and not from the test; going on
        // would repair a file that was not prepared.
        if (HasFatalFailure())
            return;

        NoProgress quiet;
        const RepairOutcome outcome = repairDatabase(context, quiet);
        ASSERT_TRUE(context.isOpen());
        // Split rows can only have survived in a copied index, since a rebuild leaves one row for
        // each trigram.
        EXPECT_EQ(splitTrigrams(libId) > 0, c.kept);
        // Taken after the repair and before the rebuild, to compare the two. The pattern Partl
        // asks for the item of the unfinished import.
        const QStringList content = indexContent(context.database());
        const QStringList patterns = {QStringLiteral("WindowText"),
                                      QStringLiteral("r\u00FC\u00DFe"), QStringLiteral("yxwvu"),
                                      QStringLiteral("Partl")};
        std::vector<QStringList> found;
        for (const QString& pattern : patterns)
            found.push_back(searched(pattern));
        EXPECT_FALSE(found[0].isEmpty());

        // The rebuild runs in a transaction that the caller opens and commits. It replaces the
        // repaired index, so whatever is to be compared must have been read by now.
        context.workspace().BeginTrans();
        rebuildSearchIndex(context.database(), quiet);
        context.workspace().CommitTrans();
        EXPECT_EQ(indexContent(context.database()), content);
        for (qsizetype i = 0; i < patterns.size(); ++i)
            EXPECT_EQ(searched(patterns[i]), found[size_t(i)]) << patterns[i].toStdString();
        expectSound();
        // A copy of the damaged file is expected in the one case where a page was overwritten. The
        // name is made a std::string because == on two char pointers would compare addresses.
        EXPECT_EQ(outcome.damagedCopy.isEmpty(),
                  std::string(c.name) != "a page of the postings damaged");
    }
}

TEST_F(SearchIndex, AnOlderFileGetsTheIndexOnceWhenOpened) {
    addLibrary(QStringLiteral("One"), {declare(QStringLiteral("Alpha"))});
    addLibrary(QStringLiteral("Two"),
               {declare(QStringLiteral("Alphorn")), declare(QStringLiteral("Beta"))});
    // The file is made to look old by dropping the tables and the names index that a current file
    // has; its items stay as they are.
    for (const char* drop : {"DROP TABLE NamePostings", "DROP TABLE StatementPostings",
                             "DROP INDEX APIStatementsByName"})
        context.database().Execute(QString::fromLatin1(drop));
    context.close();

    ProgressLog progress;
    context.open(progress);
    // The whole list is compared, so a step that is left out, repeated or reported in another
    // order fails.
    EXPECT_EQ(progress.reports, (QStringList{QStringLiteral("Building the search index... 0/3"),
                                             QStringLiteral("Building the search index... 1/3"),
                                             QStringLiteral("Building the search index... 2/3"),
                                             QStringLiteral("Building the search index... 3/3")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                    "'APIStatementsByName'"))
                  .toInt(),
              1);
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("Alph")), 2);
    // Alpha, Alphorn and Beta; the two with Alph in the name are counted above.
    EXPECT_EQ(listed(), 3);
    EXPECT_EQ(searched(QStringLiteral("lph")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alphorn")}));

    context.close();
    // A new log, so that reports of the first opening cannot be taken for those of the second. It
    // stays empty because the index is already there.
    ProgressLog again;
    context.open(again);
    EXPECT_TRUE(again.reports.isEmpty());
}

// The FTS5 index of an earlier version gives way to the postings when the
// file is opened; the search finds the same.
TEST_F(SearchIndex, AFileWithTheFormerIndexGetsTheNewOne) {
    addLibrary(QStringLiteral("One"),
               {declare(QStringLiteral("Alpha")), declare(QStringLiteral("Alphorn"))});
    dao::Database& db = context.database();
    // The FTS5 tables are created but get no entries, and only IndexedItems is filled. What the
    // search finds after the opening must therefore come from the stored items and cannot have
    // been carried over from the old index.
    for (const char* statement :
         {"DROP TABLE NamePostings", "DROP TABLE StatementPostings",
          "CREATE VIRTUAL TABLE NameTrigrams USING fts5(DisplayName, content='', columnsize=0, "
          "detail=none, tokenize='likefold_trigram')",
          "CREATE VIRTUAL TABLE StatementTrigrams USING fts5(Statement, content='', "
          "columnsize=0, detail=none, tokenize='likefold_trigram 616263')",
          "CREATE TABLE IndexedItems (id INTEGER PRIMARY KEY)",
          "INSERT INTO IndexedItems (id) SELECT id FROM APIStatements"})
        db.Execute(QString::fromLatin1(statement));
    context.close();

    context.open();
    EXPECT_TRUE(hasSearchIndex(context.database()));
    // All three former tables have to go, the list of indexed items included.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                    "('NameTrigrams', 'StatementTrigrams', 'IndexedItems')"))
                  .toInt(),
              0);
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(searched(QStringLiteral("lph")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alphorn")}));
    expectSound();
}

// An earlier version kept a constant's "As TYPE" and a type character in the
// name; opening the file mends the names once, and the index follows them.
TEST_F(SearchIndex, AnOlderFilesNamesAreMendedOnceWithTheIndex) {
    const QString hide = QStringLiteral("Private Const SWP_HIDEWINDOW As Long = &H80");
    const QString enumWindows =
        QStringLiteral("Declare Function EnumWindows& Lib \"user32\" (ByVal p As Long) As Long");
    // Two names are in the old form and RECT needs no mending, so it shows that other names are
    // left alone.
    addLibrary(
        QStringLiteral("Old"),
        {{QStringLiteral("SWP_HIDEWINDOW     as long"), hide, ApiType::Constants, {}},
         {QStringLiteral("EnumWindows&"), enumWindows, ApiType::Declares, QStringLiteral("user32")},
         {QStringLiteral("RECT"), QStringLiteral("Type RECT\r\nEnd Type"), ApiType::Types, {}}});
    // The file was made by the current code and would count as mended; setting user_version back
    // to 0 makes the opening treat it as an older one.
    context.database().Execute(QStringLiteral("PRAGMA user_version = 0"));
    context.close();

    context.open();
    // The names lose the "as long" with the blanks before it and the &, while the statements keep
    // theirs to the letter.
    EXPECT_EQ(column(QStringLiteral("SELECT DisplayName || '|' || Statement FROM APIStatements "
                                    "WHERE LibID <> ? ORDER BY id"),
                     {filler}),
              (QStringList{QStringLiteral("SWP_HIDEWINDOW|") + hide,
                           QStringLiteral("EnumWindows|") + enumWindows,
                           QStringLiteral("RECT|Type RECT\r\nEnd Type")}));
    // The trigrams of the old name must be gone, not merely joined by those of the new one.
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("as long")), 0);
    EXPECT_EQ(indexed(kNameTrigrams, QStringLiteral("SWP_HIDEWINDOW")), 1);
    EXPECT_EQ(searched(QStringLiteral("numWindows")), QStringList{QStringLiteral("EnumWindows")});
    expectSound();

    // Once mended, a name is left as it is stored, whatever its form.
    context.database().Execute(
        QStringLiteral("UPDATE APIStatements SET DisplayName = 'Kept As Is' WHERE DisplayName = "
                       "'RECT'"));
    // The new name has an As in it like one that was cut above. It survives this opening because
    // the file is no longer marked as old.
    context.close();
    context.open();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE DisplayName = "
                                    "'Kept As Is'"))
                  .toInt(),
              1);
}

} // namespace
