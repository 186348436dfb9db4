#include "platform/core/Trigrams.h"

#include "platform/core/JetLike.h"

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

namespace {
// The keys of three ASCII characters, and each one's index among them.
constexpr quint64 kAsciiKeyBits = 0x7F | 0x7Full << 21 | 0x7Full << 42;
constexpr quint64 kAsciiKeys = quint64(1) << 21;
quint64 asciiIndex(quint64 key) {
    return (key >> 42) << 14 | ((key >> 21) & 0x7F) << 7 | (key & 0x7F);
}
} // namespace

KeyReader::KeyReader(const std::vector<QString>& leftOut) : leftOut_(std::make_unique<KeySet>()) {
    leftOut_->clear(leftOut.size());
    for (const QString& three : leftOut)
        if (const quint64 key = keyOf(three)) {
            anyLeftOut_ = leftOut_->insert(key) || anyLeftOut_;
            if ((key & kAsciiKeyBits) == key) {
                if (asciiLeftOut_.empty())
                    asciiLeftOut_.assign(kAsciiKeys / 64, 0);
                const quint64 at = asciiIndex(key);
                asciiLeftOut_[at / 64] |= quint64(1) << (at % 64);
            }
        }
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
        // Each key written, and counted unless left out: no branch on it.
        constexpr quint64 mask = (quint64(1) << 63) - 1;
        keys_.resize(bytes - 2);
        quint64* out = keys_.data();
        size_t kept = 0;
        quint64 key = 0;
        quint64 at = 0; // the key's seven bits a character, as asciiIndex()
        const quint64* leftOut = asciiLeftOut_.data();
        for (size_t k = 0; k < bytes; ++k) {
            const auto c = quint64(folds[static_cast<unsigned char>(utf8[k])]);
            key = ((key << 21) | c) & mask;
            at = ((at << 7) | c) & (kAsciiKeys - 1);
            if (k >= 2) {
                out[kept] = key;
                kept += leftOut ? 1 - ((leftOut[at / 64] >> (at % 64)) & 1) : 1;
            }
        }
        keys_.resize(kept);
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
inline quint64 sortKey(quint64 key) {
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

PostingsBuilder::PostingsBuilder() : PostingsBuilder(size_t(1) << 18) {}
PostingsBuilder::PostingsBuilder(size_t chunkPairs)
    : chunkPairs_(std::max<size_t>(chunkPairs, 1)) {}
PostingsBuilder::~PostingsBuilder() = default;

size_t PostingsBuilder::bytes() const {
    return (narrow_ ? 2 * chunkPairs_ * sizeof(quint64) : 0) + wide_.capacity() * sizeof(Wide) +
           rowIds_.capacity() * sizeof(qint64) + listBytes_;
}

void PostingsBuilder::add(quint64 key, qint64 id) {
    add(&key, 1, id);
}

void PostingsBuilder::add(const std::vector<quint64>& keys, qint64 id) {
    add(keys.data(), keys.size(), id);
}

void PostingsBuilder::add(const quint64* keys, size_t count, qint64 id) {
    if (!narrow_) {
        // Left as they are until written.
        narrow_.reset(new quint64[chunkPairs_]);
        sorted_.reset(new quint64[chunkPairs_]);
    }
    while (count != 0) {
        if (narrowHeld_ + wide_.size() == chunkPairs_)
            group();
        const size_t taken = std::min(count, chunkPairs_ - narrowHeld_ - wide_.size());
        const quint64 row = rowIds_.size();
        rowIds_.push_back(id);
        quint64* out = narrow_.get() + narrowHeld_;
        quint64 ones = ones_, zeros = zeros_;
        for (size_t i = 0; i < taken; ++i) {
            const quint64 sorted = sortKey(keys[i]);
            if (sorted <= kCharMask) {
                *out++ = row << 21 | sorted;
                ones |= sorted;
                zeros |= ~sorted;
            } else {
                wide_.push_back({sorted, row});
            }
        }
        narrowHeld_ = size_t(out - narrow_.get());
        ones_ = ones;
        zeros_ = zeros;
        keys += taken;
        count -= taken;
    }
}

namespace {
void writeVarint(char*& out, quint64 value) {
    while (value > 0x7F) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
}

// Appends the ids, ascending, as the varints of their differences; a
// repeated id is a text that holds the trigram twice.
template <class IdAt>
size_t appendIds(PostingsBuilder::List& list, size_t count, IdAt idAt, std::string& varints) {
    // Ten bytes hold the varint of any difference.
    if (varints.size() < 10 * count)
        varints.resize(10 * count);
    char* out = varints.data();
    qint64 last = list.lastId;
    qint64 items = list.count;
    for (size_t i = 0; i < count; ++i) {
        const qint64 id = idAt(i);
        if (items == 0)
            list.firstId = id;
        else if (id == last)
            continue;
        writeVarint(out, quint64(id - last));
        last = id;
        ++items;
    }
    list.lastId = last;
    list.count = items;
    const size_t written = size_t(out - varints.data());
    list.ids.append(varints.data(), written);
    return written;
}
} // namespace

void PostingsBuilder::group() {
    if (rowIds_.empty())
        return;
    // A stable radix sort of the narrow pairs by their keys, in two digits
    // of 11 and 10 bits; a digit the same in every key is left out.
    constexpr size_t kBuckets = size_t(1) << 11;
    constexpr unsigned kShifts[] = {0, 11};
    constexpr quint64 kMasks[] = {(quint64(1) << 11) - 1, (quint64(1) << 10) - 1};
    const quint64 varying = ones_ & zeros_;
    const size_t count = narrowHeld_;
    quint64* from = narrow_.get();
    quint64* to = sorted_.get();
    counts_.assign(2 * kBuckets, 0);
    quint32* const counts = counts_.data();
    for (size_t i = 0; i < count; ++i) {
        ++counts[from[i] & kMasks[0]];
        ++counts[kBuckets + ((from[i] >> kShifts[1]) & kMasks[1])];
    }
    for (size_t d = 0; d < 2; ++d) {
        if (((varying >> kShifts[d]) & kMasks[d]) == 0)
            continue;
        quint32* offsets = counts + d * kBuckets;
        quint32 sum = 0;
        for (size_t b = 0; b < kBuckets; ++b)
            sum += std::exchange(offsets[b], sum);
        for (size_t i = 0; i < count; ++i)
            to[offsets[(from[i] >> kShifts[d]) & kMasks[d]]++] = from[i];
        std::swap(from, to);
    }
    std::stable_sort(wide_.begin(), wide_.end(),
                     [](const Wide& a, const Wide& b) { return a.key < b.key; });
    // Each key's ids appended to its list: the lists are in the order of
    // the sort too, walked beside the keys, the narrow keys first.
    size_t at = 0;
    const size_t held = lists_.size();
    const auto listOf = [&](quint64 key) -> List& {
        while (at < held && sortKey(lists_[at].key) < key)
            ++at;
        if (at < held && sortKey(lists_[at].key) == key)
            return lists_[at];
        lists_.push_back({keyOfSortKey(key), 0, 0, 0, {}});
        listBytes_ += kListBytes;
        return lists_.back();
    };
    for (size_t i = 0; i < count;) {
        const quint64 key = from[i] & kCharMask;
        size_t end = i + 1;
        while (end < count && (from[end] & kCharMask) == key)
            ++end;
        const quint64* first = from + i;
        listBytes_ += appendIds(
            listOf(key), end - i, [&](size_t k) { return rowIds_[first[k] >> 21]; }, varints_);
        i = end;
    }
    for (size_t i = 0; i < wide_.size();) {
        const quint64 key = wide_[i].key;
        size_t end = i + 1;
        while (end < wide_.size() && wide_[end].key == key)
            ++end;
        const Wide* first = wide_.data() + i;
        listBytes_ += appendIds(
            listOf(key), end - i, [&](size_t k) { return rowIds_[first[k].row]; }, varints_);
        i = end;
    }
    // The new lists among the others.
    std::inplace_merge(
        lists_.begin(), lists_.begin() + std::ptrdiff_t(held), lists_.end(),
        [](const List& a, const List& b) { return sortKey(a.key) < sortKey(b.key); });
    rowIds_.clear();
    narrowHeld_ = 0;
    ones_ = 0;
    zeros_ = 0;
    wide_.clear();
}

std::vector<PostingsBuilder::List> PostingsBuilder::take() {
    group();
    std::vector<List> lists = std::move(lists_);
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return a.key < b.key; });
    lists_.clear();
    listBytes_ = 0;
    return lists;
}

void PostingsBuilder::join(List& list, const List& after) {
    // The first difference of after is from 0: from the last id of list
    // instead.
    size_t first = 0;
    while (static_cast<unsigned char>(after.ids[first]) & 0x80)
        ++first;
    char varint[10];
    char* end = varint;
    writeVarint(end, quint64(after.firstId - list.lastId));
    list.ids.append(varint, size_t(end - varint));
    list.ids.append(after.ids, first + 1, std::string::npos);
    list.count += after.count;
    list.lastId = after.lastId;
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
