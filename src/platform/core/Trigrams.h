#pragma once

// The trigrams of texts folded as like() folds them, each as a number, and
// their postings: for every trigram the ids of the texts that hold it, as
// ascending ids coded as the varints of their differences. An index of them
// finds every text a pattern's plain runs can match; like() then decides.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace trigrams {

// Three characters of 21 bits each, folded.
quint64 keyOf(char32_t a, char32_t b, char32_t c);
// The key of three characters of text, folded; 0 when it holds another
// number of characters.
quint64 keyOf(const QString& three);

// The keys of a text's trigrams, leaving out those it was made with
// (trigrams too common to narrow a search by).
class KeyReader {
public:
    explicit KeyReader(const std::vector<QString>& leftOut = {});
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // The keys of the UTF-8 text in their order, one given twice as often
    // as it is there.
    const std::vector<quint64>& keysOf(const char* utf8, size_t bytes);

private:
    class KeySet;
    void take(quint64 key);
    std::unique_ptr<KeySet> leftOut_;
    bool anyLeftOut_ = false;
    // The keys of three ASCII characters left out, a bit each; empty when
    // there are none.
    std::vector<quint64> asciiLeftOut_;
    std::string folded_;
    std::vector<char32_t> chars_;
    std::vector<quint64> keys_;
};

// The postings of many texts, gathered in memory and handed out in the
// order of their keys. The (key, id) pairs are kept as they come, and a
// chunk of them at a time is grouped by key (a stable radix sort, so each
// key's ids stay ascending: two passes for the keys of ASCII text, packed
// with their text in 8 bytes; the rare others apart) and appended to the
// keys' lists, walked in the same order: the writes are sequential and a
// list is reached once a chunk, not once an id.
class PostingsBuilder {
public:
    PostingsBuilder();
    ~PostingsBuilder();
    PostingsBuilder(const PostingsBuilder&) = delete;
    PostingsBuilder& operator=(const PostingsBuilder&) = delete;

    // The text id holds the trigram key; ids come in ascending order, the
    // same id again for a text that holds it twice.
    void add(quint64 key, qint64 id);
    // The same for each of the keys.
    void add(const std::vector<quint64>& keys, qint64 id);
    // The bytes held so far, the pairs not yet grouped included.
    size_t bytes() const;
    bool empty() const { return rowIds_.empty() && lists_.empty(); }

    struct List {
        quint64 key = 0;
        qint64 firstId = 0;
        qint64 count = 0;
        qint64 lastId = 0;
        std::string ids; // the varints of the differences, from 0
    };
    // Every list gathered, in the order of their keys; the builder is empty
    // afterwards.
    std::vector<List> take();
    // Adds the ids of after, all above those of list, to list.
    static void join(List& list, const List& after);

    // The pairs grouped at a time; smaller for a test.
    explicit PostingsBuilder(size_t chunkPairs);

private:
    void add(const quint64* keys, size_t count, qint64 id);
    // Groups the pairs held into the lists.
    void group();
    // What a list costs beside its ids.
    static constexpr size_t kListBytes = sizeof(List);
    size_t chunkPairs_;
    // The ids of the texts added since the last group(), one a call of add.
    std::vector<qint64> rowIds_;
    // The pairs whose key as sorted fits in 21 bits (nearly all), each as
    // the text's index in rowIds_ above that key, with the other buffer of
    // their sort; the bits of the keys set in some and clear in some.
    std::unique_ptr<quint64[]> narrow_, sorted_;
    size_t narrowHeld_ = 0;
    quint64 ones_ = 0, zeros_ = 0;
    // The other pairs.
    struct Wide {
        quint64 key; // as sorted
        size_t row;  // in rowIds_
    };
    std::vector<Wide> wide_;
    std::vector<quint32> counts_;
    std::string varints_;
    std::vector<List> lists_; // in the order of their keys as sorted
    size_t listBytes_ = 0;
};

// Appends the ids coded in postings to ids.
void decode(const char* postings, size_t bytes, std::vector<qint64>& ids);

} // namespace trigrams
