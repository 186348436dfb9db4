#pragma once

// Names as the names' collation orders them: UTF-8 bytes with ASCII letters
// folded, a shorter name before a longer one it starts, then the id. The
// first sixteen bytes, folded, as two numbers (the heads) decide most
// comparisons; many names share their first eight ("GetStrin...").

#include <QtGlobal>
#include <algorithm>
#include <cstddef>

struct NameOrder {
    static unsigned char fold(char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    }
    static void heads(const char* text, size_t bytes, quint64 (&head)[2]) {
        head[0] = head[1] = 0;
        for (size_t i = 0; i < 16; ++i)
            head[i / 8] = head[i / 8] << 8 | (i < bytes ? fold(text[i]) : 0);
    }
    // For names of equal heads: the bytes after them, the length, the id.
    static bool tailLess(const char* a, size_t aSize, qint64 aId, const char* b, size_t bSize,
                         qint64 bId) {
        const size_t common = std::min(aSize, bSize);
        for (size_t i = 16; i < common; ++i)
            if (fold(a[i]) != fold(b[i]))
                return fold(a[i]) < fold(b[i]);
        if (aSize != bSize)
            return aSize < bSize;
        return aId < bId;
    }
};
