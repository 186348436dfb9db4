#include "platform/core/Trigrams.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using trigrams::keyOf;
using trigrams::PostingsBuilder;

// The texts added, in order: each id with the keys of its text.
using Adds = std::vector<std::pair<qint64, std::vector<quint64>>>;
// What the builder should hand out: each key's ids, ascending, once each.
using Expected = std::map<quint64, std::vector<qint64>>;

Expected expectedOf(const Adds& adds) {
    Expected expected;
    for (const auto& [id, keys] : adds)
        for (const quint64 key : keys) {
            std::vector<qint64>& ids = expected[key];
            if (ids.empty() || ids.back() != id)
                ids.push_back(id);
        }
    return expected;
}

// The lists taken from a builder of chunkPairs fed adds, decoded.
Expected built(size_t chunkPairs, const Adds& adds) {
    PostingsBuilder builder(chunkPairs);
    for (const auto& [id, keys] : adds)
        builder.add(keys, id);
    EXPECT_EQ(builder.empty(), adds.empty());
    Expected lists;
    quint64 previous = 0;
    bool first = true;
    for (const PostingsBuilder::List& list : builder.take()) {
        EXPECT_TRUE(first || previous < list.key) << "lists out of key order";
        first = false;
        previous = list.key;
        std::vector<qint64> ids;
        trigrams::decode(list.ids.data(), list.ids.size(), ids);
        EXPECT_FALSE(ids.empty());
        if (!ids.empty()) {
            EXPECT_EQ(list.firstId, ids.front());
            EXPECT_EQ(list.lastId, ids.back());
        }
        EXPECT_EQ(list.count, qint64(ids.size()));
        lists[list.key] = ids;
    }
    EXPECT_TRUE(builder.empty());
    return lists;
}

constexpr char32_t kTop = 0x1FFFFF; // the largest 21-bit character

} // namespace

TEST(PostingsBuilderTest, ListsHoldEachKeysIdsAscendingOnceWhateverTheChunks) {
    const quint64 abc = keyOf('a', 'b', 'c');
    // The same low 7 bits as abc in every character: only the high digits
    // of the sort tell them apart.
    const quint64 high1 = keyOf('a' + 0x80, 'b', 'c');
    const quint64 high2 = keyOf('a', 'b' + 0x4000, 'c');
    const quint64 high3 = keyOf('a', 'b', 'c' + 0x100000);
    const quint64 top = keyOf(kTop, kTop, kTop);
    const quint64 greek = keyOf(U'ο', U'δ', U'ο');
    const quint64 zero = keyOf(0, 0, 0);
    struct Case {
        const char* what;
        Adds adds;
    };
    const Case cases[] = {
        {"ASCII and keys that differ only above the low 7 bits of a character",
         {{1, {abc, high1, high2, high3}},
          {2, {high3, abc}},
          {4, {high2, top, zero}},
          {9, {high1, greek, abc}}}},
        {"a trigram repeated in one text, and across texts",
         {{3, {abc, abc, greek, abc}}, {4, {greek, greek}}, {5, {abc}}}},
        {"large ids and large gaps: varints of several bytes",
         {{0, {abc}},
          {1, {abc, top}},
          {qint64(1) << 35, {abc}},
          {(qint64(1) << 62) + 5, {abc, top}}}},
        {"one key only, many ids",
         [greek] {
             Adds adds;
             for (qint64 id = 10; id < 400; id += 3)
                 adds.push_back({id, {greek, greek}});
             return adds;
         }()},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        // Chunks of one pair, of a few (a text's pairs and a key's ids
        // spread over chunks) and of the whole.
        for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(1) << 17}) {
            SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
            EXPECT_EQ(built(chunk, c.adds), expectedOf(c.adds));
        }
    }
}

TEST(PostingsBuilderTest, ManyMixedKeysComeOutAsAddedAcrossChunksJoinsAndTakes) {
    // Keys of ASCII, of other characters and of both, ids with gaps, texts
    // that repeat a trigram.
    std::mt19937_64 random(7);
    const char32_t alphabet[] = {'a', 'b', 'Z', ' ', '(', U'é', U'ο', U'ж', U'猫', 0x1F600, kTop};
    std::vector<quint64> keys;
    for (char32_t a : alphabet)
        for (char32_t b : alphabet)
            for (char32_t c : {char32_t('a'), char32_t('x'), U'é', char32_t(0x1F600)})
                keys.push_back(keyOf(a, b, c));
    Adds adds;
    qint64 id = 0;
    for (int text = 0; text < 3000; ++text) {
        id += qint64(1 + random() % (text % 100 == 0 ? 100000 : 3));
        std::vector<quint64> of(1 + random() % 40);
        for (quint64& key : of)
            key = keys[random() % keys.size()];
        adds.push_back({id, of});
    }
    for (const size_t chunk : {size_t(5), size_t(997), size_t(1) << 17}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(built(chunk, adds), expectedOf(adds));
    }
    // Two builders of the lower and the upper ids, their lists of a key
    // joined: the lists of one builder of them all.
    {
        PostingsBuilder lower(97), upper(1 << 17);
        for (size_t i = 0; i < adds.size(); ++i)
            (i < adds.size() / 3 ? lower : upper).add(adds[i].second, adds[i].first);
        std::map<quint64, PostingsBuilder::List> lists;
        for (PostingsBuilder::List& list : lower.take())
            lists[list.key] = std::move(list);
        for (const PostingsBuilder::List& list : upper.take()) {
            const auto [at, added] = lists.try_emplace(list.key, list);
            if (!added)
                PostingsBuilder::join(at->second, list);
        }
        Expected joined;
        for (const auto& [key, list] : lists) {
            std::vector<qint64>& ids = joined[key];
            trigrams::decode(list.ids.data(), list.ids.size(), ids);
            EXPECT_EQ(list.count, qint64(ids.size()));
            EXPECT_EQ(list.firstId, ids.front());
            EXPECT_EQ(list.lastId, ids.back());
        }
        EXPECT_EQ(joined, expectedOf(adds));
    }
    // Taken half-way, as a large library's postings are written in several
    // rows: each take holds what came since the last, the whole is the same.
    PostingsBuilder builder(1000);
    Expected joined;
    for (size_t half = 0; half < 2; ++half) {
        for (size_t i = half * adds.size() / 2; i < (half + 1) * adds.size() / 2; ++i)
            builder.add(adds[i].second, adds[i].first);
        for (const PostingsBuilder::List& list : builder.take()) {
            std::vector<qint64>& ids = joined[list.key];
            ASSERT_TRUE(ids.empty() || ids.back() < list.firstId);
            trigrams::decode(list.ids.data(), list.ids.size(), ids);
        }
    }
    EXPECT_EQ(joined, expectedOf(adds));
}
