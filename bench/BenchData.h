#pragma once

// What the benchmarks share: declarations that read like the Windows API's
// (a verb, a noun, a suffix; parameters), a database filled with them as the
// import leaves it, and the figures of repeated runs.

#include "database/AppContext.h"
#include "database/SearchIndex.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Declaration {
    QString name;
    QString statement;
    QString dll;
};

// Declarations in which, of every 100 names, about 5 hold "String", about 5
// start with "Query" and 0.5 hold "Cancel"; of every 100 statements about 4
// hold "hdc". The same seed gives the same declarations.
class Declarations {
public:
    explicit Declarations(unsigned seed = 1) : random_(seed) {}

    Declaration next() {
        static const char* const verbs[] = {
            "Get",  "Set",  "Create", "Delete", "Query", "Enum", "Open", "Close", "Read", "Write",
            "Find", "Load", "Send",   "Post",   "Draw",  "Copy", "Move", "Init",  "Free", "Map"};
        static const char* const nouns[] = {"Window",  "File",   "Handle", "Process", "Thread",
                                            "Service", "Key",    "Value",  "Device",  "Object",
                                            "Menu",    "Dialog", "Icon",   "Cursor",  "Brush",
                                            "Font",    "Bitmap", "Region", "Timer",   "String"};
        static const char* const suffixes[] = {"", "A", "W", "Ex", "ExA", "ExW"};
        static const char* const dlls[] = {"kernel32", "user32", "gdi32", "advapi32", "shell32"};
        static const char* const params[] = {"ByVal hWnd As Long",    "ByVal lpString As String",
                                             "ByVal dwFlags As Long", "ByVal nIndex As Long",
                                             "lpRect As RECT",        "ByVal hInstance As Long",
                                             "ByVal wParam As Long",  "ByVal lParam As Long",
                                             "ByVal nCount As Long",  "ByVal lpBuffer As String"};
        const int n = count_++;
        const QString verb = QLatin1String(pick(200) == 0 ? "Cancel" : verbs[pick(20)]);
        Declaration d;
        d.name = verb + QLatin1String(nouns[pick(20)]) + QLatin1String(suffixes[pick(6)]) +
                 QString::number(n);
        d.dll = QLatin1String(dlls[pick(5)]);
        QStringList list;
        const int width = 1 + pick(3);
        for (int i = 0; i < width; ++i)
            list << QLatin1String(params[pick(10)]);
        // One in 25 draws a device context.
        if (pick(25) == 0)
            list.insert(pick(int(list.size()) + 1), QStringLiteral("ByVal hdc As Long"));
        d.statement = QStringLiteral("Declare Function %1 Lib \"%2\" Alias \"%1\" (%3) As Long")
                          .arg(d.name, d.dll, list.join(QStringLiteral(", ")));
        return d;
    }

private:
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    std::mt19937 random_;
    int count_ = 0;
};

// Stores items declarations in libraries of equal size, in one transaction,
// and puts each library in the search index as its import would.
inline void fill(AppContext& context, int items, int libraries, unsigned seed = 1) {
    Declarations declarations(seed);
    dao::Database& db = context.database();
    context.workspace().BeginTrans();
    dao::Statement insert =
        db.Prepare(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                  "APITypeID, DLL) VALUES (?, ?, ?, 1, ?)"));
    for (int lib = 1; lib <= libraries; ++lib) {
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                   {lib, QStringLiteral("Library %1").arg(lib)});
        for (int i = 0; i < items / libraries; ++i) {
            const Declaration d = declarations.next();
            insert.Execute({d.name, d.statement, lib, d.dll});
        }
        indexLibrary(db, lib);
    }
    insert.Close();
    context.workspace().CommitTrans();
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Milliseconds of repeated runs.
class Samples {
public:
    void add(double ms) { ms_.push_back(ms); }
    template <typename F> double time(F run) {
        QElapsedTimer timer;
        timer.start();
        run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        add(ms);
        return ms;
    }
    bool empty() const { return ms_.empty(); }
    double min() const { return ms_.empty() ? 0 : *std::min_element(ms_.begin(), ms_.end()); }
    double median() const {
        if (ms_.empty())
            return 0;
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    size_t size() const { return ms_.size(); }

private:
    std::vector<double> ms_;
};

// "label: min x ms, median y ms (n runs)"
inline void print(const char* label, const Samples& s) {
    std::printf("  %-44s min %9.1f ms, median %9.1f ms (%zu runs)\n", label, s.min(), s.median(),
                s.size());
}

// "label: ... budget b ms: met / not met"
inline void printBudget(const char* label, const Samples& s, double budgetMs) {
    std::printf("  %-44s min %9.1f ms, median %9.1f ms (%zu runs); budget %.0f ms: %s\n", label,
                s.min(), s.median(), s.size(), budgetMs,
                s.median() <= budgetMs ? "met" : "NOT met");
}

} // namespace bench
