#include "platform/Trigrams.h"

#include "platform/JetLike.h"

#include <algorithm>
#include <array>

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

PostingsBuilder::PostingsBuilder() : slots_(size_t(1) << kFirstBits) {}
PostingsBuilder::~PostingsBuilder() = default;

void PostingsBuilder::add(quint64 key, qint64 id) {
    const size_t mask = slots_.size() - 1;
    size_t slot = spread(key, bits_);
    while (slots_[slot].count != 0 && slots_[slot].key != key)
        slot = (slot + 1) & mask;
    List& list = slots_[slot];
    const bool added = list.count == 0;
    if (added) {
        list = {key, id, 0, 0, {}};
        bytes_ += 2 * sizeof(List);
    } else if (list.lastId == id) {
        return; // a text that holds the trigram twice
    }
    quint64 delta = quint64(id - list.lastId);
    list.lastId = id;
    ++list.count;
    const size_t before = list.ids.size();
    do {
        list.ids.push_back(char((delta & 0x7F) | (delta > 0x7F ? 0x80 : 0)));
        delta >>= 7;
    } while (delta != 0);
    bytes_ += list.ids.size() - before;
    // Half full at most: grown and filled again.
    if (added && ++lists_ * 2 > slots_.size())
        grow();
}

void PostingsBuilder::add(const std::vector<quint64>& keys, qint64 id) {
    // The slots are asked for before they are needed: their reads overlap.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + ahead < keys.size())
            __builtin_prefetch(&slots_[spread(keys[i + ahead], bits_)]);
        add(keys[i], id);
    }
}

void PostingsBuilder::grow() {
    std::vector<List> old(slots_.size() * 2);
    old.swap(slots_);
    ++bits_;
    const size_t mask = slots_.size() - 1;
    for (List& list : old) {
        if (list.count == 0)
            continue;
        size_t at = spread(list.key, bits_);
        while (slots_[at].count != 0)
            at = (at + 1) & mask;
        slots_[at] = std::move(list);
    }
}

std::vector<PostingsBuilder::List> PostingsBuilder::take() {
    std::vector<List> lists;
    lists.reserve(lists_);
    for (List& list : slots_)
        if (list.count != 0)
            lists.push_back(std::move(list));
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return a.key < b.key; });
    slots_.assign(size_t(1) << kFirstBits, List{});
    bits_ = kFirstBits;
    lists_ = 0;
    bytes_ = 0;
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
