// The sort of many hits by name (sortHits), as a search that the names
// index does not give in order sorts them: the declarations of 1,000,000
// corpus-style items whose names hold "w" (what `search w` finds), and
// every declaration of 100,000, each in the order of the table.

#include "BenchData.h"
#include "search/Search.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<Hit> hitsOf(int items, const QString& part) {
    std::vector<Hit> hits;
    for (const bench::Item& item : bench::items(bench::Data::Corpus, items)) {
        if (item.type != 1 || !item.name.contains(part, Qt::CaseInsensitive))
            continue;
        Hit hit;
        hit.id = qint64(hits.size()) + 1;
        hit.name = item.name;
        hit.library = QStringLiteral("Corpus");
        hit.dll = item.dll;
        hit.apiType = ApiType::Declares;
        hits.push_back(std::move(hit));
    }
    return hits;
}

void sortCase(benchmark::State& state, const std::vector<Hit>& unsorted) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Hit> hits = unsorted;
        state.ResumeTiming();
        sortHits(hits.begin(), hits.end());
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(unsorted.size()));
    state.counters["hits"] = double(unsorted.size());
}

void BM_SortMillionNamesWithW(benchmark::State& state) {
    static const std::vector<Hit> hits = hitsOf(1000000, QStringLiteral("w"));
    sortCase(state, hits);
}

void BM_SortEveryDeclarationOf100000(benchmark::State& state) {
    static const std::vector<Hit> hits = hitsOf(100000, QString());
    sortCase(state, hits);
}

} // namespace

BENCHMARK(BM_SortMillionNamesWithW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortEveryDeclarationOf100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
