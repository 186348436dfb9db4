// The removal of a large library moves its progress on while it runs, both
// when the library manager removes it and when a start removes what an
// ended import left unfinished; the library goes whole, index included.
#include "database/Libraries.h"
#include "database/SearchIndex.h"
#include "platform/core/Progress.h"
#include "support/Fixtures.h"

#include <functional>
#include <vector>

namespace {

constexpr int kItems = 250000;

// The share of the bar at each report with the status text asked for.
class Shares : public Progress {
public:
    explicit Shares(QString status) : status_(std::move(status)) {}
    void report(qint64 done, qint64 total, const QString& text) override {
        if (text == status_ && total > 0)
            shares.push_back(double(std::max<qint64>(done, 1)) / double(total));
    }
    std::vector<double> shares;

private:
    QString status_;
};

class RemovalProgress : public DatabaseTest {
protected:
    // A library of many items, stored in one statement.
    int addLargeLibrary(const QString& name) {
        const int id = addLibrary(name);
        context.database().Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < ?) INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                           "APITypeID) SELECT 'Big' || i, 'Public Const Big' || i || ' = 1', ?, 2 "
                           "FROM n"),
            {kItems, id});
        return id;
    }
};

struct RemovalCase {
    const char* name;
    const char* status;
    // Removes the library with its items, reporting to progress.
    std::function<void(RemovalProgress&, AppContext&, int id, Progress&)> remove;
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class RemovalProgressCase : public RemovalProgress,
                            public ::testing::WithParamInterface<RemovalCase> {};

const RemovalCase kCases[] = {
    {"ByTheLibraryManager", "Updating Libaries",
     [](RemovalProgress&, AppContext& context, int id, Progress& progress) {
         indexLibrary(context.database(), id);
         saveLibraries(context, {}, {id}, progress);
     }},
    {"ByTheNextStartAfterAnImportEnded", "Cleaning Up",
     [](RemovalProgress&, AppContext& context, int id, Progress& progress) {
         // The mark of an import whose program is gone.
         context.database().Execute(
             QStringLiteral("INSERT INTO UnfinishedImports (LibID, ProcessID) VALUES (?, 1)"),
             {id});
         context.close();
         context.open(progress);
     }},
};

TEST_P(RemovalProgressCase, MovesOnWhileItRuns) {
    TestItem small;
    small.name = QStringLiteral("Small");
    small.statement = QStringLiteral("Public Const Small = 1");
    small.type = ApiType::Constants;
    const int kept = addLibrary(QStringLiteral("Kept"), {small});
    const int id = addLargeLibrary(QStringLiteral("Large"));
    Shares progress(QString::fromLatin1(GetParam().status));
    GetParam().remove(*this, context, id, progress);

    // Many steps between the first report and the last, never back.
    const std::vector<double>& shares = progress.shares;
    ASSERT_FALSE(shares.empty());
    int between = 0;
    for (size_t i = 1; i < shares.size(); ++i) {
        EXPECT_GE(shares[i], shares[i - 1]) << "report " << i;
        between += shares[i] > shares.front() && shares[i] < shares.back();
    }
    EXPECT_GE(between, 2);
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);

    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM Libraries WHERE LibID = ?"), {id}).toInt(), 0);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {id}).toInt(),
        0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0);
    // The index holds the library that stays, and nothing of the other.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT LibID) FROM NamePostings")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {kept})
                  .toInt(),
              1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalProgressCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
