/*
 * Checks the lookup of a single item by name and the collection of the items that a set of hits
 * uses. The tests share two libraries, Win and Other, which have names in common but different
 * statements, so a lookup that strays into the wrong library shows in the text it returns. item()
 * turns a library and a name into a Hit, itemsUsedBy() follows such hits to what they use, and
 * namesOf() joins the result into one string, so that one comparison covers content, order and
 * repeats.
 */
#include "convert/UsedItems.h"
#include "support/SearchWindow.h"

#include <QStringList>

namespace {
// "Library:Name, ..." in the order given.
std::string namesOf(const std::vector<Hit>& hits) {
    QStringList names;
    for (const Hit& hit : hits)
        names << hit.library + QLatin1Char(':') + hit.name;
    return names.join(QStringLiteral(", ")).toStdString();
}
} // namespace

class UsedItems : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        addLibrary(QStringLiteral("Win"), itemsUsingOthers());
        // The same names in another library, with statements of their own.
        addLibrary(QStringLiteral("Other"),
                   {{QStringLiteral("WINPOINT"),
                     QStringLiteral("Type WINPOINT\r\n    x As Integer\r\nEnd Type"),
                     ApiType::Types,
                     {}},
                    {QStringLiteral("WINPOINT"),
                     QStringLiteral("Public Const WINPOINT = 1"),
                     ApiType::Constants,
                     {}},
                    {QStringLiteral("MovePoint"),
                     QStringLiteral("Declare Sub MovePoint Lib \"other\" (p As WINPOINT)"),
                     ApiType::Declares, QStringLiteral("other")}});
    }

    // A missing item is reported but does not stop the test: the caller gets an empty Hit, and the
    // checks that follow may fail as a result.
    Hit item(const QString& library, const QString& name) {
        const std::optional<Hit> found = findItemByName(context.database(), library, name);
        EXPECT_TRUE(found) << name.toStdString();
        return found.value_or(Hit{});
    }
};

// Other has both a type and a constant called WINPOINT; the type, which is stored first, is the
// one expected back.
TEST_F(UsedItems, FindsAnItemByNameInItsLibraryOnly) {
    const struct {
        const char* library;
        const char* name;
        const char* statementStart; // nullptr: not found
    } cases[] = {
        {"Win", "WINPOINT", "Type WINPOINT\r\n    x As Long"},
        {"win", "winpoint", "Type WINPOINT\r\n    x As Long"}, // letter case ignored
        {"Other", "WINPOINT", "Type WINPOINT\r\n    x As Integer"},
        {"Win", "WM_USER", "Public Const WM_USER"},
        {"Other", "WM_USER", nullptr},
        {"Win", "WINPOIN", nullptr}, // the whole name, no pattern
        {"Win", "WIN%", nullptr},
        {"Nowhere", "WINPOINT", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + ":" + c.name);
        const std::optional<Hit> found = findItemByName(
            context.database(), QString::fromLatin1(c.library), QString::fromLatin1(c.name));
        if (!c.statementStart) {
            EXPECT_FALSE(found);
            continue;
        }
        // Fatal, because the lines below dereference found.
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->statement.startsWith(QString::fromLatin1(c.statementStart)))
            << found->statement.toStdString();
        EXPECT_EQ(found->name.toUpper(), QString::fromLatin1(c.name).toUpper());
        EXPECT_EQ(found->library.toUpper(), QString::fromLatin1(c.library).toUpper());
        // Finding the id by statement works because the statements differ even where the names are
        // equal, as with the two WINPOINT types.
        EXPECT_EQ(found->id, scalar(QStringLiteral("SELECT id FROM APIStatements WHERE "
                                                   "Statement = ?"),
                                    {found->statement})
                                 .toLongLong());
    }
}

// GetWindowRect leads to WINRECT and from there to WINPOINT, while GetTickCount adds nothing.
// WINPOINT appears twice because equal names in two libraries are two items.
TEST_F(UsedItems, FollowsEachChainToItsEndInTheHitsOwnLibrary) {
    const std::vector<Hit> hits = {item(QStringLiteral("Win"), QStringLiteral("GetWindowRect")),
                                   item(QStringLiteral("Win"), QStringLiteral("WM_APP_FIRST")),
                                   item(QStringLiteral("Other"), QStringLiteral("MovePoint")),
                                   item(QStringLiteral("Win"), QStringLiteral("GetTickCount"))};
    const std::vector<Hit> used = itemsUsedBy(context.database(), hits);
    // Breadth first: what the hits name, then what those name.
    EXPECT_EQ(namesOf(used), "Win:WINRECT, Win:WM_USER, Win:WINPOINT, Other:WINPOINT");
    // The library name alone would not show that the right statement came along; only the type in
    // Other has Integer members.
    EXPECT_TRUE(used.back().statement.contains(QLatin1String("As Integer")));
    EXPECT_EQ(used.front().id, item(QStringLiteral("Win"), QStringLiteral("WINRECT")).id);
}

TEST_F(UsedItems, EachItemOnceAndNoneOfTheHits) {
    // Both types use WINPOINT; WINRECT is a hit itself.
    const std::vector<Hit> hits = {item(QStringLiteral("Win"), QStringLiteral("WINRECT")),
                                   item(QStringLiteral("Win"), QStringLiteral("GetWindowRect"))};
    // WINRECT is left out although GetWindowRect uses it, but what WINRECT uses is still followed.
    EXPECT_EQ(namesOf(itemsUsedBy(context.database(), hits)), "Win:WINPOINT");
    EXPECT_TRUE(
        itemsUsedBy(context.database(), {item(QStringLiteral("Win"), QStringLiteral("WINPOINT"))})
            .empty());
    // No hits give an empty result and not an error.
    EXPECT_TRUE(itemsUsedBy(context.database(), {}).empty());
}
