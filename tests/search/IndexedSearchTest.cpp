// The indexed search finds what a read of every row with like() finds, in
// the same order, and leaves out libraries still being imported.
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "search/Search.h"
#include "support/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum class Path { Scan, Trigrams, NameRange };

const char* nameOf(Path path) {
    switch (path) {
    case Path::Scan:
        return "scan";
    case Path::Trigrams:
        return "trigrams";
    case Path::NameRange:
        return "name range";
    }
    return "?";
}

Path pathOf(const SearchPrefilter& plan) {
    if (!plan.trigramQuery.isEmpty())
        return Path::Trigrams;
    if (!plan.nameRanges.empty())
        return Path::NameRange;
    return Path::Scan;
}

TestItem declare(const QString& name, const QString& args = QStringLiteral("()")) {
    return {name, QStringLiteral("Declare Function %1 Lib \"user32\" %2 As Long").arg(name, args),
            ApiType::Declares, QStringLiteral("user32")};
}

class IndexedSearch : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::vector<TestItem> items = {
            declare(QStringLiteral("GetWindowTextA"),
                    QStringLiteral("(ByVal hWnd As Long, ByVal lpString As String)")),
            declare(QStringLiteral("SetWindowTextW")),
            declare(QStringLiteral("GetTickCount")),
            declare(QStringLiteral("lstrcpyA")),
            declare(QStringLiteral("StrCmpLogicalW")),
            declare(QStringLiteral("strstr")),
            declare(QStringLiteral("ſtrange")),     // a long s, which like() takes for an s
            declare(QStringLiteral("\u212Aelvin")), // the Kelvin sign, taken for a k
            declare(QStringLiteral("Api123")),
            declare(QStringLiteral("Api124")),
            declare(QStringLiteral("A*B")),
            declare(QStringLiteral("Hash#1")),
            declare(QStringLiteral("O'Brien")),
            declare(QStringLiteral("Quote\"Name")),
            declare(QStringLiteral("Größe")),
            declare(QStringLiteral("GRÖßE")),
            declare(QStringLiteral("ΟΔΟΣ")),
            declare(QStringLiteral("οδος")),
            declare(QStringLiteral("İstanbul")),
            declare(QStringLiteral("Smile😀Face")),
            declare(QStringLiteral("窗口函数")),
            declare(QStringLiteral("getwindowtexta")), // the same name, other case
            {QStringLiteral("Say"),
             QStringLiteral("Declare Function Say Lib \"talk\" Alias \"Say\"\"Hi\" (ByVal hdc As "
                            "Long) As Long"),
             ApiType::Declares, QStringLiteral("talk")},
            {QStringLiteral("ZqRare"),
             QStringLiteral("Type RECT_ZQ\r\n    Left As Long\r\nEnd Type"), ApiType::Declares,
             QStringLiteral("user32")},
        };
        // Names and statements common enough that their trigrams are
        // read faster in turn than through the index.
        for (int i = 0; i < 40; ++i)
            items.push_back(declare(QStringLiteral("CommonName%1").arg(i, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("(ByVal hdc As Long)")));
        main = addLibrary(QStringLiteral("Main"), items);
        extras = addLibrary(QStringLiteral("Extras"), {declare(QStringLiteral("GetTickCount")),
                                                       declare(QStringLiteral("strstr"))});
        // In the index already, as no import leaves it: the search itself
        // must leave the library out.
        half = addLibrary(QStringLiteral("Half"),
                          {declare(QStringLiteral("strHalf")), declare(QStringLiteral("GetHalf"))});
        context.database().Execute(
            QStringLiteral("INSERT INTO UnfinishedImports (LibID, ProcessID) VALUES (?, 1)"),
            {half});
    }

    static SearchOptions options(SearchColumn column, SearchMatch match, const QString& text,
                                 std::optional<qint64> library = std::nullopt) {
        SearchOptions o;
        o.column = column;
        o.match = match;
        o.text = text;
        o.libraryId = library;
        o.apiType = ApiType::Declares;
        return o;
    }

    // Every row like() takes, read in turn, in the order of the list.
    QStringList scanned(const SearchOptions& o) {
        const QString column = o.column == SearchColumn::Statement ? QStringLiteral("Statement")
                                                                   : QStringLiteral("DisplayName");
        QString sql =
            QStringLiteral("SELECT id, DisplayName, Library, DLL FROM APIStatements JOIN Libraries "
                           "USING (LibID) WHERE like(?, %1) AND APITypeID = ? AND LibID "
                           "NOT IN (SELECT LibID FROM UnfinishedImports)")
                .arg(column);
        dao::Params params{searchPattern(o.match, o.text), apiTypeId(o.apiType)};
        if (o.libraryId) {
            sql += QStringLiteral(" AND LibID = ?");
            params.push_back(*o.libraryId);
        }
        sql += QStringLiteral(" ORDER BY DisplayName, id");
        QStringList rows;
        dao::Recordset rs = context.database().OpenRecordset(sql, params);
        for (; !rs.EOF_(); rs.MoveNext())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(rs.Field(0).toString(), rs.Field(1).toString(), rs.Field(2).toString(),
                             rs.Field(3).toString());
        return rows;
    }

    static QStringList rowsOf(const std::vector<Hit>& hits) {
        QStringList rows;
        for (const Hit& hit : hits)
            rows << QStringLiteral("%1|%2|%3|%4").arg(hit.id).arg(hit.name, hit.library, hit.dll);
        return rows;
    }

    QStringList found(const SearchOptions& o, HitText text = HitText::Full) {
        std::vector<Hit> hits;
        findHits(context.database(), o, hits, text);
        return rowsOf(hits);
    }

    int main = 0, extras = 0, half = 0;
};

constexpr SearchColumn Name = SearchColumn::Name;
constexpr SearchColumn Statement = SearchColumn::Statement;
constexpr SearchMatch Any = SearchMatch::AnyPart;
constexpr SearchMatch Start = SearchMatch::StartOfWord;

TEST_F(IndexedSearch, FindsWhatAScanFindsInTheSameOrder) {
    const struct {
        SearchColumn column;
        SearchMatch match;
        const char* text;
        Path path;
        int hits;
    } cases[] = {
        // Short literals and wildcards alone: nothing for the index.
        {Name, Any, "", Path::Scan, 66},
        {Name, Any, "e", Path::Scan, 53},
        {Name, Any, "ex", Path::Scan, 3},
        {Name, Any, "*", Path::Scan, 66},
        {Name, Any, "A?i", Path::Scan, 2},
        // Common trigrams: read in turn.
        {Name, Any, "Common", Path::Scan, 40},
        {Statement, Any, "As Long", Path::Scan, 66},
        {Statement, Any, "hdc", Path::Scan, 41},
        {Statement, Start, "Declare", Path::Scan, 65},
        // Only trigrams that the statements' index leaves out, rare or not.
        {Statement, Any, "Alias", Path::Scan, 1},
        {Statement, Any, "Lib \"", Path::Scan, 65},
        // Rare trigrams, in any case, around every wildcard.
        {Name, Any, "str", Path::Trigrams, 5},
        {Name, Any, "STR", Path::Trigrams, 5},
        {Name, Any, "Window?ext", Path::Trigrams, 3},
        {Name, Any, "Window*ext", Path::Trigrams, 3},
        {Name, Any, "Api12#", Path::Trigrams, 2},
        {Name, Any, "Api12[!4]", Path::Trigrams, 1},
        {Name, Any, "[S]tr", Path::Trigrams, 5},
        {Name, Any, "[a-c]ount", Path::Trigrams, 2},
        {Name, Any, "A[*]B", Path::Trigrams, 1},
        {Name, Any, "Hash[#]", Path::Trigrams, 1},
        {Name, Any, "zzzz", Path::Trigrams, 0},
        {Name, Start, "*Text", Path::Trigrams, 3},
        // Quotes of both kinds in the text.
        {Name, Any, "O'Brien", Path::Trigrams, 1},
        {Name, Any, "e\"Na", Path::Trigrams, 1},
        {Statement, Any, "\"talk\"", Path::Trigrams, 1},
        {Statement, Any, "\"Say\"\"Hi\"", Path::Trigrams, 1},
        {Statement, Start, "Type RECT", Path::Trigrams, 1},
        // Letters beyond ASCII, folded as like() folds them.
        {Name, Any, "kelvin", Path::Trigrams, 1},
        {Name, Any, "größe", Path::Trigrams, 2},
        {Name, Any, "οδοσ", Path::Trigrams, 2},
        {Name, Any, "istanbul", Path::Trigrams, 0},
        {Name, Any, "stanbul", Path::Trigrams, 1},
        {Name, Any, "😀Fa", Path::Trigrams, 1},
        {Name, Any, "口函数", Path::Trigrams, 1},
        // Start of Word on names: a range of the names index per way of
        // writing the start.
        {Name, Start, "get", Path::NameRange, 4},
        {Name, Start, "Str", Path::NameRange, 4},
        {Name, Start, "KEL", Path::NameRange, 1},
        {Name, Start, "ΟΔΟ", Path::NameRange, 2},
        {Name, Start, "gröss", Path::NameRange, 0},
        {Name, Start, "İst", Path::NameRange, 1},
        {Name, Start, "Get?ick", Path::NameRange, 2},
        {Name, Start, "Zq", Path::NameRange, 1},
        {Name, Start, "?et", Path::Scan, 5},
        {Name, Start, "", Path::Scan, 66},
    };
    for (const auto& c : cases) {
        for (const std::optional<qint64> library :
             {std::optional<qint64>(), std::optional<qint64>(main)}) {
            const SearchOptions o = options(c.column, c.match, QString::fromUtf8(c.text), library);
            SCOPED_TRACE(testing::Message()
                         << (c.column == Name ? "name " : "statement ")
                         << (c.match == Any ? "any part " : "start ") << c.text << " in "
                         << (library == main ? "Main" : "all libraries"));
            EXPECT_STREQ(nameOf(pathOf(planSearch(context.database(), o))), nameOf(c.path));
            const QStringList expected = scanned(o);
            EXPECT_EQ(found(o), expected);
            EXPECT_EQ(found(o, HitText::Listed), expected);
            if (library != main) {
                EXPECT_EQ(expected.size(), c.hits) << expected.join(u' ').toStdString();
            }
            EXPECT_FALSE(expected.join(u' ').contains(QStringLiteral("Half")));
        }
    }
}

// The listed search reads many candidates from the packed runs and sorts
// them itself: names equal but for letter case, names alike in their first
// sixteen bytes, a name that starts another, signs between the capitals and
// the small letters, letters beyond ASCII.
TEST_F(IndexedSearch, ListedHitsOfManyCandidatesKeepTheNamesOrder) {
    std::vector<TestItem> items;
    for (const char* name :
         {"GetStringTypeExtendedA", "GETSTRINGTYPEEXTENDED_", "getstringtypeextendeda",
          "GetStringTypeExtended", "GetStringTypeExtended[", "GetStringTypeExtendedé",
          "GetStringTypeExtendedA", "GetStringTypeExtende", "GetStringTypeExA", "Str", "STR", "ſtr",
          "xSTRé", "xstrÉ", "GetStringTypeExtendedZ", "GetStringTypeExtended~"})
        items.push_back(declare(QString::fromUtf8(name)));
    items.push_back({QStringLiteral("StrConst"), QStringLiteral("Public Const StrConst = 1"),
                     ApiType::Constants, QString()});
    // Enough others that the names' trigrams stay rare.
    for (int i = 0; i < 60; ++i)
        items.push_back(declare(QStringLiteral("Other%1").arg(i)));
    addLibrary(QStringLiteral("Order"), items);
    for (const char* text : {"str", "StringTypeExtended", "TypeEx*d?"}) {
        SCOPED_TRACE(text);
        const SearchOptions o = options(Name, Any, QString::fromUtf8(text));
        EXPECT_STREQ(nameOf(pathOf(planSearch(context.database(), o))), "trigrams");
        const QStringList expected = scanned(o);
        EXPECT_GT(expected.size(), 5);
        EXPECT_EQ(found(o, HitText::Listed), expected);
        EXPECT_EQ(found(o), expected);
    }
}

// A library's row goes first when it is removed: its items still in the
// file are no hits, and once its index is gone neither are the others.
TEST_F(IndexedSearch, ListedHitsLeaveOutALibraryBeingRemoved) {
    const SearchOptions o = options(Name, Any, QStringLiteral("str"));
    ASSERT_TRUE(found(o, HitText::Listed).join(u' ').contains(QStringLiteral("Extras")));
    context.database().Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {extras});
    QStringList expected = scanned(o);
    EXPECT_FALSE(expected.join(u' ').contains(QStringLiteral("Extras")));
    EXPECT_EQ(found(o, HitText::Listed), expected);
    unindexLibrary(context.database(), main);
    EXPECT_EQ(found(o, HitText::Listed), QStringList());
}

// A library's items apart, with another library's between them: each in
// its own library.
TEST_F(IndexedSearch, ListedHitsOfALibraryWhoseItemsAreApart) {
    context.database().Execute(
        QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID, DLL) "
                       "VALUES ('strLater', 'Declare Function strLater Lib \"user32\" () As "
                       "Long', ?, ?, 'user32')"),
        {main, apiTypeId(ApiType::Declares)});
    indexLibrary(context.database(), main);
    const SearchOptions o = options(Name, Any, QStringLiteral("str"));
    const QStringList expected = scanned(o);
    EXPECT_TRUE(expected.join(u' ').contains(QStringLiteral("strLater|Main")));
    EXPECT_TRUE(expected.join(u' ').contains(QStringLiteral("strstr|Extras")));
    EXPECT_EQ(found(o, HitText::Listed), expected);
}

// An interrupted search fails as interrupted and keeps the hits before it.
TEST_F(IndexedSearch, InterruptedListedSearchKeepsTheHitsBefore) {
    const SearchOptions o = options(Name, Any, QStringLiteral("str"));
    std::vector<Hit> hits{{7, QStringLiteral("Kept"), QStringLiteral("Lib"), QString()}};
    context.database().interrupt();
    try {
        findHits(context.database(), o, hits, HitText::Listed);
        ADD_FAILURE() << "not interrupted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::Interrupted);
    }
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, QStringLiteral("Kept"));
    context.database().clearInterrupt();
    hits.clear();
    findHits(context.database(), o, hits, HitText::Listed);
    EXPECT_EQ(rowsOf(hits), scanned(o));
}

TEST_F(IndexedSearch, MalformedPatternFailsAsTheScanDoes) {
    for (SearchMatch match : {Any, Start}) {
        const SearchOptions o = options(Name, match, QStringLiteral("Win[dow"));
        try {
            findHits(context.database(), o);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::InvalidPattern);
        }
    }
}

TEST_F(IndexedSearch, PatternOverAThousandCharactersIsRefusedBeforeAnySql) {
    const QString longest(kMaxPatternLength - 2, QLatin1Char('x'));
    EXPECT_TRUE(findHits(context.database(), options(Name, Any, longest)).empty());

    // A closed database fails any SQL with its own number.
    context.close();
    for (const auto& o : {options(Name, Any, longest + u'x'),
                          options(Statement, Start, longest + QStringLiteral("xy"))}) {
        try {
            findHits(context.database(), o);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::InvalidPattern);
            EXPECT_TRUE(e.description().contains(QStringLiteral("at most 1000 characters")))
                << e.description().toStdString();
        }
    }
}

TEST(SearchPrefilterText, TrigramsAreFoldedQuotedAndCountedOnce) {
    EXPECT_EQ(patternTrigrams(QStringLiteral("*StrStr*")),
              (std::vector<QString>{QStringLiteral("str"), QStringLiteral("trs"),
                                    QStringLiteral("rst")}));
    // Wildcards end a run, a bracket of one character does not; a run of
    // two gives nothing.
    EXPECT_EQ(patternTrigrams(QStringLiteral("*ab?cde#fg[h]i*")),
              (std::vector<QString>{QStringLiteral("cde"), QStringLiteral("fgh"),
                                    QStringLiteral("ghi")}));
    EXPECT_EQ(patternTrigrams(QStringLiteral("*ſTRANGE*")).front(), QStringLiteral("str"));
    EXPECT_TRUE(patternTrigrams(QStringLiteral("*a*b*c*")).empty());
    EXPECT_EQ(trigramQueryFor({QStringLiteral("a\"b"), QStringLiteral("x'y")}),
              QStringLiteral("\"a\"\"b\" AND \"x'y\""));
}

TEST(SearchPrefilterText, NameRangesCoverEveryWayToWriteTheStart) {
    using Ranges = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(nameRangesFor(QStringLiteral("GetTic*")),
              (Ranges{{QStringLiteral("gettic"), QStringLiteral("gettid")}}));
    // An s may be a long s; a k the Kelvin sign.
    EXPECT_EQ(nameRangesFor(QStringLiteral("Set*")),
              (Ranges{{QStringLiteral("set"), QStringLiteral("seu")},
                      {QStringLiteral("ſet"), QStringLiteral("ſeu")}}));
    EXPECT_EQ(nameRangesFor(QStringLiteral("Ok*")),
              (Ranges{{QStringLiteral("ok"), QStringLiteral("ol")},
                      {QStringLiteral("o\u212A"), QStringLiteral("o\u212B")}}));
    EXPECT_EQ(nameRangesFor(QStringLiteral("Zz?x*")),
              (Ranges{{QStringLiteral("zz"), QStringLiteral("z{")}}));
    EXPECT_EQ(nameRangesFor(QStringLiteral("é*")),
              (Ranges{{QStringLiteral("É"), QStringLiteral("Ê")},
                      {QStringLiteral("é"), QStringLiteral("ê")}}));
    EXPECT_TRUE(nameRangesFor(QStringLiteral("*Tick*")).empty());
    EXPECT_TRUE(nameRangesFor(QStringLiteral("?et*")).empty());
    // Past eight ways the start is cut short.
    EXPECT_EQ(nameRangesFor(QStringLiteral("ssss*")).size(), 8u);
}

} // namespace

namespace {

// The names' order as the names' collation gives it for UTF-16: each unit
// by its code point (units of a pair above every other), ASCII letters
// folded, a name before the longer ones it starts, then the id.
std::u16string orderUnits(const QString& name) {
    std::u16string units;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        else if (u >= 0xE000)
            u = char16_t(u - 0x800);
        else if (u >= 0xD800 && u <= 0xDFFF)
            u = char16_t(u + 0x2000);
        units.push_back(u);
    }
    return units;
}

} // namespace

TEST(SortHits, NamesInTheCollationsOrderThenTheirIds) {
    // Names that share their first four or sixteen bytes, that differ in
    // letter case only, that end where another goes on (with a NUL too),
    // and characters of one, two, three and four bytes in UTF-8 at the
    // edges of each length, and a lone surrogate.
    const QString names[] = {
        QStringLiteral("GetStringTypeExAlpha"),
        QStringLiteral("getstringtypeexalpha"),
        QStringLiteral("GetStringTypeExA"),
        QStringLiteral("GetStringTypeExAb"),
        QStringLiteral("GetStringTypeEx_"),
        QStringLiteral("GetStringTypeExW"),
        QStringLiteral("GetStringTypeExWide"),
        QStringLiteral("GetGr\u00F6\u00DFe"),
        QStringLiteral("GetGrz"),
        QStringLiteral("Zeta"),
        QStringLiteral("zeta"),
        QStringLiteral("ZETA"),
        QStringLiteral("a\u007F"),
        QStringLiteral("a\u0080"),
        QStringLiteral("a\u07FF"),
        QStringLiteral("a\u0800"),
        QStringLiteral("a\uD7FF"),
        QStringLiteral("a\uE000"),
        QStringLiteral("a\uFFFD"),
        QStringLiteral("a\uFFFF"),
        QString::fromUcs4(U"a\U0001F600"),
        QString::fromUcs4(U"a\U0010FFFF"),
        QStringLiteral("a") + QChar(0xD800),
        QStringLiteral("ab"),
        QStringLiteral("ab") + QChar(0),
        QStringLiteral("ab") + QChar(0) + QStringLiteral("c"),
        QStringLiteral("abcdefghijklmnop"),
        QStringLiteral("abcdefghijklmnopq"),
        QStringLiteral("ABCDEFGHIJKLMNOPQ"),
        QStringLiteral("abcdefghijklmno\u00E9"),
        QStringLiteral("abcdefghijklmnop\u00E9z"),
        QStringLiteral("abcdefghijklmnop_"),
        QString(),
        QStringLiteral("["),
        QStringLiteral("_"),
        QStringLiteral("`"),
    };
    std::vector<Hit> hits;
    qint64 id = 1000;
    for (int round = 0; round < 3; ++round)
        for (const QString& name : names)
            hits.push_back({id -= 7, name, QStringLiteral("L"), QString()});
    std::vector<Hit> expected = hits;
    std::sort(expected.begin(), expected.end(), [](const Hit& a, const Hit& b) {
        const std::u16string x = orderUnits(a.name), y = orderUnits(b.name);
        return x != y ? x < y : a.id < b.id;
    });
    sortHits(hits.begin(), hits.end());
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].id, expected[i].id) << i << ": " << hits[i].name.toStdString();
        EXPECT_EQ(hits[i].name, expected[i].name);
    }
}
