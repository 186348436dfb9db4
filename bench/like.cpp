// "*cancel*" on 100,000 ASCII names through each entry point of the LIKE
// matcher, and through UTF-8 converted to UTF-16 row by row, which is what
// reading the values as UTF-16 from SQLite costs; and on 100,000 names of
// the corpus-style data (BenchData.h) as UTF-8.

#include "BenchData.h"
#include "platform/core/JetLike.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kNames = 100000;

// Compiled on the first call and shared by all the benchmarks, so the loops measure matching and
// not compiling.
const JetPattern& pattern() {
    static const JetPattern compiled = JetPattern::compile(u"*cancel*");
    return compiled;
}

const std::vector<QString>& utf16Names() {
    static const std::vector<QString> names = [] {
        const char* verbs[] = {"Get", "Set", "Create", "Delete", "Cancel", "Enum", "Query"};
        const char* nouns[] = {"Window", "File", "Io", "WaitableTimer", "Dialog", "Service"};
        std::vector<QString> out;
        out.reserve(kNames);
        // Verbs repeat every 7 names and nouns every 6, so a pair recurs after 42. Number 4 gives
        // CancelDialogEx000004; "Cancel" comes at 4, 11, 18 and so on, in 14,286 of the 100,000
        // names.
        for (int n = 0; out.size() < size_t(kNames); ++n)
            out.push_back(QStringLiteral("%1%2Ex%3")
                              .arg(QLatin1String(verbs[n % 7]), QLatin1String(nouns[n % 6]))
                              .arg(n, 6, 10, QLatin1Char('0')));
        return out;
    }();
    return names;
}

// The same names in the same order as utf16Names(), so the two encodings can be compared on equal
// work.
const std::vector<QByteArray>& utf8Names() {
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> out;
        out.reserve(kNames);
        for (const QString& name : utf16Names())
            out.push_back(name.toUtf8());
        return out;
    }();
    return names;
}

void BM_LikeUtf16(benchmark::State& state) {
    // Fetched before the loop, because timing starts with the loop: building the names on first
    // use is not measured.
    const auto& names = utf16Names();
    for (auto _ : state) {
        int hits = 0;
        for (const QString& name : names)
            hits += pattern().matches(name);
        // Without this the compiler could drop the matching, as nothing else reads hits.
        benchmark::DoNotOptimize(hits);
    }
    // One iteration covers the whole list, so the rate reported is names per second, not passes.
    state.SetItemsProcessed(state.iterations() * kNames);
}

// Matches the stored bytes directly, without building a QString. The list passed in must hold
// kNames names for the reported rate to be right.
void likeUtf8(benchmark::State& state, const std::vector<QByteArray>& names) {
    for (auto _ : state) {
        int hits = 0;
        for (const QByteArray& name : names)
            hits += pattern().matchesUtf8(name.constData(), size_t(name.size()));
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_LikeUtf8(benchmark::State& state) {
    likeUtf8(state, utf8Names());
}

void BM_LikeUtf8CorpusNames(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static list is built only once.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> out;
        for (const bench::Item& item : bench::items(bench::Data::Corpus, kNames))
            out.push_back(item.name.toUtf8());
        return out;
    }();
    likeUtf8(state, names);
}

void BM_LikeUtf8ConvertedToUtf16(benchmark::State& state) {
    const auto& names = utf8Names();
    // The conversion belongs inside the timed loop: each name becomes a temporary QString, and
    // that cost is what sets this case apart from BM_LikeUtf16.
    for (auto _ : state) {
        int hits = 0;
        for (const QByteArray& name : names)
            hits += pattern().matches(QString::fromUtf8(name));
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

} // namespace

// Times are per pass over 100,000 names, so 1 ms means 10 ns a name.
BENCHMARK(BM_LikeUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeUtf8CorpusNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeUtf8ConvertedToUtf16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
