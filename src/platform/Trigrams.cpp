#include "platform/Trigrams.h"

#include "platform/JetLike.h"

#include <algorithm>
#include <array>
#include <utility>

namespace trigrams {

quint64 keyOf(char32_t a, char32_t b, char32_t c) {
    return quint64(a) << 42 | quint64(b) << 21 | quint64(c);
}

namespace {
// The characters of UTF-8 folded by like(), which writes it well formed.
void split(const std::string& text, std::vector<char32_t>& chars) {
    chars.clear();
    size_t i = 0;
    const size_t bytes = text.size();
    while (i < bytes) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < bytes; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        chars.push_back(c);
        i += length;
    }
}

void fold(const QString& text, std::string& folded) {
    const QByteArray utf8 = text.toUtf8();
    JetPattern::foldUtf8(utf8.constData(), size_t(utf8.size()), folded);
}

// The high bits of a multiplication take every bit of the key.
size_t spread(quint64 key, unsigned bits) {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
} // namespace

quint64 keyOf(const QString& three) {
    std::string folded;
    fold(three, folded);
    std::vector<char32_t> chars;
    split(folded, chars);
    return chars.size() == 3 ? keyOf(chars[0], chars[1], chars[2]) : 0;
}

// A set of keys, emptied in one step: a slot counts only when it carries
// the current stamp.
class KeyReader::KeySet {
public:
    // Empty, with room for count keys at half load.
    void clear(size_t count) {
        unsigned bits = 6;
        while ((size_t(1) << bits) < 2 * count)
            ++bits;
        if (bits > bits_) {
            bits_ = bits;
            keys_.assign(size_t(1) << bits, 0);
            stamps_.assign(size_t(1) << bits, 0);
        }
        if (++stamp_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0);
            stamp_ = 1;
        }
    }
    // False when the key was in already.
    bool insert(quint64 key) {
        const size_t mask = keys_.size() - 1;
        for (size_t slot = spread(key, bits_);; slot = (slot + 1) & mask) {
            if (stamps_[slot] != stamp_) {
                stamps_[slot] = stamp_;
                keys_[slot] = key;
                return true;
            }
            if (keys_[slot] == key)
                return false;
        }
    }
    bool contains(quint64 key) const {
        const size_t mask = keys_.size() - 1;
        for (size_t slot = spread(key, bits_); stamps_[slot] == stamp_; slot = (slot + 1) & mask)
            if (keys_[slot] == key)
                return true;
        return false;
    }

private:
    unsigned bits_ = 0;
    std::vector<quint64> keys_;
    std::vector<quint32> stamps_;
    quint32 stamp_ = 0;
};

KeyReader::KeyReader(const std::vector<QString>& leftOut) : leftOut_(std::make_unique<KeySet>()) {
    leftOut_->clear(leftOut.size());
    for (const QString& three : leftOut)
        if (const quint64 key = keyOf(three))
            anyLeftOut_ = leftOut_->insert(key) || anyLeftOut_;
}

KeyReader::~KeyReader() = default;

namespace {
// Each ASCII character folded as like() folds it, when that is one ASCII
// character again; -1 otherwise.
const std::array<int, 128>& asciiFolds() {
    static const std::array<int, 128> folds = [] {
        std::array<int, 128> table{};
        std::string folded;
        for (int c = 0; c < 128; ++c) {
            const char one = char(c);
            JetPattern::foldUtf8(&one, 1, folded);
            table[size_t(c)] =
                folded.size() == 1 && static_cast<unsigned char>(folded[0]) < 0x80 ? folded[0] : -1;
        }
        return table;
    }();
    return folds;
}
} // namespace

void KeyReader::take(quint64 key) {
    if (!anyLeftOut_ || !leftOut_->contains(key))
        keys_.push_back(key);
}

const std::vector<quint64>& KeyReader::keysOf(const char* utf8, size_t bytes) {
    keys_.clear();
    if (bytes < 3)
        return keys_;
    // Most texts are ASCII: folded a byte at a time, without the characters
    // in between.
    const std::array<int, 128>& folds = asciiFolds();
    size_t i = 0;
    while (i < bytes && static_cast<unsigned char>(utf8[i]) < 0x80 &&
           folds[static_cast<unsigned char>(utf8[i])] >= 0)
        ++i;
    if (i == bytes) {
        constexpr quint64 mask = (quint64(1) << 63) - 1;
        quint64 key = 0;
        for (size_t k = 0; k < bytes; ++k) {
            key = ((key << 21) | quint64(folds[static_cast<unsigned char>(utf8[k])])) & mask;
            if (k >= 2)
                take(key);
        }
        return keys_;
    }
    JetPattern::foldUtf8(utf8, bytes, folded_);
    split(folded_, chars_);
    if (chars_.size() < 3)
        return keys_;
    const size_t count = chars_.size() - 2;
    for (size_t k = 0; k < count; ++k)
        take(keyOf(chars_[k], chars_[k + 1], chars_[k + 2]));
    return keys_;
}

namespace {
constexpr quint64 kCharMask = 0x1FFFFF;

// The key with the low 7 bits of its three characters as its low 21 bits,
// the rest above: the keys of ASCII text differ in those 21 bits alone, and
// a radix sort of them takes two passes. The sort groups by it; the lists
// are put in the order of the keys themselves when taken.
quint64 sortKey(quint64 key) {
    const quint64 a = key >> 42, b = (key >> 21) & kCharMask, c = key & kCharMask;
    const quint64 lows = (a & 0x7F) << 14 | (b & 0x7F) << 7 | (c & 0x7F);
    const quint64 highs = (a >> 7) << 28 | (b >> 7) << 14 | (c >> 7);
    return highs << 21 | lows;
}

quint64 keyOfSortKey(quint64 sorted) {
    const quint64 lows = sorted & kCharMask, highs = sorted >> 21;
    return keyOf(char32_t((highs >> 28) << 7 | lows >> 14),
                 char32_t(((highs >> 14) & 0x3FFF) << 7 | ((lows >> 7) & 0x7F)),
                 char32_t((highs & 0x3FFF) << 7 | (lows & 0x7F)));
}
} // namespace

PostingsBuilder::PostingsBuilder() : PostingsBuilder(size_t(1) << 17) {}
PostingsBuilder::PostingsBuilder(size_t chunkPairs)
    : chunkPairs_(std::max<size_t>(chunkPairs, 1)) {}
PostingsBuilder::~PostingsBuilder() = default;

size_t PostingsBuilder::bytes() const {
    return (pairs_.capacity() + sorted_.capacity()) * sizeof(Pair) + listBytes_;
}

void PostingsBuilder::add(quint64 key, qint64 id) {
    if (pairs_.size() == chunkPairs_)
        group();
    else if (pairs_.capacity() == 0)
        pairs_.reserve(chunkPairs_);
    const quint64 sorted = sortKey(key);
    pairs_.push_back({sorted, id});
    ones_ |= sorted;
    zeros_ |= ~sorted;
}

void PostingsBuilder::add(const std::vector<quint64>& keys, qint64 id) {
    for (const quint64 key : keys)
        add(key, id);
}

void PostingsBuilder::group() {
    if (pairs_.empty())
        return;
    // The digits of the sort key, least significant first; one whose bits
    // are the same in every pair is left out.
    struct Digit {
        unsigned shift, bits;
    };
    static constexpr Digit kDigits[] = {{0, 11}, {11, 10}, {21, 11}, {32, 11}, {43, 11}, {54, 9}};
    constexpr size_t kBuckets = size_t(1) << 11;
    const quint64 varying = ones_ & zeros_;
    std::vector<Digit> digits;
    for (const Digit& digit : kDigits)
        if ((varying >> digit.shift) & ((quint64(1) << digit.bits) - 1))
            digits.push_back(digit);
    const size_t count = pairs_.size();
    counts_.assign(digits.size() * kBuckets, 0);
    for (const Pair& pair : pairs_)
        for (size_t d = 0; d < digits.size(); ++d)
            ++counts_[d * kBuckets +
                      ((pair.key >> digits[d].shift) & ((quint64(1) << digits[d].bits) - 1))];
    if (sorted_.size() < count)
        sorted_.resize(count);
    Pair* from = pairs_.data();
    Pair* to = sorted_.data();
    for (size_t d = 0; d < digits.size(); ++d) {
        quint32* offsets = &counts_[d * kBuckets];
        quint32 sum = 0;
        for (size_t b = 0; b < kBuckets; ++b)
            sum += std::exchange(offsets[b], sum);
        const unsigned shift = digits[d].shift;
        const quint64 mask = (quint64(1) << digits[d].bits) - 1;
        for (size_t i = 0; i < count; ++i)
            to[offsets[(from[i].key >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    // Each key's ids, ascending, appended to its list.
    for (size_t i = 0; i < count;) {
        const quint64 key = from[i].key;
        const auto [at, added] = where_.try_emplace(key, lists_.size());
        if (added) {
            lists_.push_back({keyOfSortKey(key), 0, 0, 0, {}});
            listBytes_ += kListBytes;
        }
        List& list = lists_[at->second];
        size_t end = i + 1;
        while (end < count && from[end].key == key)
            ++end;
        // Ten bytes hold the varint of any difference.
        if (varints_.size() < 10 * (end - i))
            varints_.resize(10 * (end - i));
        char* out = varints_.data();
        for (; i < end; ++i) {
            const qint64 id = from[i].id;
            if (list.count == 0) {
                list.firstId = id;
            } else if (list.lastId == id) {
                continue; // a text that holds the trigram twice
            }
            quint64 delta = quint64(id - list.lastId);
            list.lastId = id;
            ++list.count;
            while (delta > 0x7F) {
                *out++ = char((delta & 0x7F) | 0x80);
                delta >>= 7;
            }
            *out++ = char(delta);
        }
        const size_t written = size_t(out - varints_.data());
        list.ids.append(varints_.data(), written);
        listBytes_ += written;
    }
    pairs_.clear();
    ones_ = 0;
    zeros_ = 0;
}

std::vector<PostingsBuilder::List> PostingsBuilder::take() {
    group();
    std::vector<List> lists = std::move(lists_);
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return a.key < b.key; });
    lists_.clear();
    where_.clear();
    listBytes_ = 0;
    return lists;
}

void decode(const char* postings, size_t bytes, std::vector<qint64>& ids) {
    quint64 id = 0;
    quint64 delta = 0;
    unsigned shift = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(postings[i]);
        delta |= quint64(byte & 0x7F) << shift;
        if (byte & 0x80) {
            shift += 7;
            continue;
        }
        id += delta;
        ids.push_back(qint64(id));
        delta = 0;
        shift = 0;
    }
}

} // namespace trigrams
