/*
 * Writes search hits as plain text, tab-separated lines or a JSON array. Each hit is appended as
 * UTF-8 bytes to one buffer, which goes to the stream's device in large blocks, so a long result
 * avoids a stream call per hit. The caller writes its hits and then calls finish, which closes the
 * JSON array and flushes; the destructor flushes only if that did not happen. The QString
 * functions at the end do similar escaping for single strings outside the buffer.
 */
#include "cli/HitFormats.h"

#include "database/DllNames.h"
#include "search/CopyText.h"

#include <QIODevice>
#include <QUtf8StringView>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// What the buffer gathers before it is written.
constexpr size_t kFlushBytes = size_t(1) << 18;

// \s of a regular expression without Unicode properties.
bool isSpace(char c) {
    // The range takes in tab, LF, VT, FF and CR. Bytes of multi-byte characters fall outside it
    // whether char is signed or not.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Needs at <= text.size(), or the subtraction wraps around, and a word already in lower case. What
// follows the word is not looked at; aliasOf asks for a blank there itself.
bool wordAt(std::string_view text, size_t at, std::string_view lowerWord) {
    if (text.size() - at < lowerWord.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (lower(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

// Past one or more blanks from at, or npos for none.
size_t pastSpaces(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && isSpace(text[end]))
        ++end;
    return end > at ? end : std::string_view::npos;
}

// At a quote: past the quoted text and its closing quote, or npos.
size_t pastQuoted(std::string_view text, size_t at) {
    // The next quote closes the text; there is no escape for a quote inside it.
    if (at >= text.size() || text[at] != '"')
        return std::string_view::npos;
    const size_t close = text.find('"', at + 1);
    return close == std::string_view::npos ? close : close + 1;
}

// The entry point a declaration names with Alias "...", after its Lib clause:
// the first place that reads \sLib\s+"..."\s+Alias\s+"...", letter case
// ignored.
std::optional<std::string_view> aliasOf(std::string_view statement) {
    constexpr auto npos = std::string_view::npos;
    // The bound leaves room for a blank, "lib" and at least one byte after it, so at + 4 is a
    // valid index below.
    for (size_t at = 0; at + 4 < statement.size(); ++at) {
        if (!isSpace(statement[at]) || !wordAt(statement, at + 1, "lib"))
            continue;
        size_t next = pastSpaces(statement, at + 4);
        // Each step moves next past one part, and npos ends the chain before it can be used as an
        // index. After a mismatch the search goes on from the next byte, so a later Lib clause can
        // still match.
        if (next == npos || (next = pastQuoted(statement, next)) == npos ||
            (next = pastSpaces(statement, next)) == npos || !wordAt(statement, next, "alias") ||
            (next = pastSpaces(statement, next + 5)) == npos)
            continue;
        const size_t end = pastQuoted(statement, next);
        // next is the opening quote and end is one past the closing one: with quotes at 10 and 14,
        // end is 15 and substr(11, 3) is the name. An empty Alias "" gives an empty view, not
        // nullopt. The view points into the statement.
        if (end != npos)
            return statement.substr(next + 1, end - next - 2);
    }
    return std::nullopt;
}

// How a text's lines are written: as a text box shows them (CR LF and CR
// become LF); for a terminal also with the control characters it would obey
// (ESC, BEL, DEL, those of C1, but the line feed and the tab) written as C
// writes them (\a, \x1b); for tsv on one line, with backslash, tab and line
// breaks escaped.
enum class Lines { AsShown, ForTerminal, OnOneLine };

using ByteSet = std::array<bool, 256>;

constexpr ByteSet specialBytes(Lines lines) {
    ByteSet special{};
    special['\r'] = true;
    if (lines == Lines::OnOneLine) {
        special['\n'] = special['\t'] = special['\\'] = true;
    } else if (lines == Lines::ForTerminal) {
        for (unsigned c = 0; c < 0x20; ++c)
            special[c] = c != '\n' && c != '\t';
        special[0x7f] = true;
        // This byte also begins printable characters such as U+00A9, so appendLines checks the
        // byte after it.
        special[0xc2] = true; // may begin a C1 control, U+0080 to U+009F
    }
    return special;
}

// Takes codes below 0x100, as only two hex digits are written: 0x1b becomes \x1b.
void appendEscaped(std::string& out, unsigned code) {
    static const char hex[] = "0123456789abcdef";
    switch (code) {
    case 0x07:
        out += "\\a";
        break;
    case 0x08:
        out += "\\b";
        break;
    case 0x0b:
        out += "\\v";
        break;
    case 0x0c:
        out += "\\f";
        break;
    default:
        out += "\\x";
        out += hex[code >> 4];
        out += hex[code & 0xf];
    }
}

// Runs of plain bytes are copied whole.
void appendLines(std::string& out, std::string_view text, Lines lines) {
    // Indexed by int(lines), so the order must stay that of the enum.
    static constexpr ByteSet kSpecial[] = {specialBytes(Lines::AsShown),
                                           specialBytes(Lines::ForTerminal),
                                           specialBytes(Lines::OnOneLine)};
    const ByteSet& special = kSpecial[int(lines)];
    const auto byteAt = [&text](size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    // The first byte not copied yet; everything from here up to i is plain.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = byteAt(i);
        if (!special[c])
            continue;
        // In UTF-8 a C1 control is 0xc2 and then a byte equal to its code: U+009B is c2 9b and
        // comes out as \x9b.
        const bool c1 =
            c == 0xc2 && i + 1 < text.size() && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9f;
        if (c == 0xc2 && !c1)
            continue;
        out.append(text.data() + from, i - from);
        // CR LF counts as one break, so "a\r\nb" gives one line feed, not two.
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += lines == Lines::OnOneLine ? "\\n" : "\n";
        } else if (lines == Lines::OnOneLine) {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\\\";
        } else if (c1) {
            appendEscaped(out, byteAt(++i));
        } else {
            appendEscaped(out, c);
        }
        // i may have moved onto the second byte of a pair, so this skips both.
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

// A JSON string as QJsonDocument writes one: quotes, backslashes and control
// characters escaped, everything else as UTF-8.
void appendJsonString(std::string& out, std::string_view text) {
    if (!QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8()) {
        // Bytes that are no UTF-8 become U+FFFD, as through a QString.
        const QByteArray mended = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
        // Recurses once at most, since toUtf8 yields valid UTF-8.
        appendJsonString(out, std::string_view(mended.data(), size_t(mended.size())));
        return;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(text.data() + from, i - from);
        from = i + 1;
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        }
    }
    out.append(text.data() + from, text.size() - from);
    out += '"';
}

} // namespace

HitWriter::HitWriter(QTextStream& out, Format format) : out_(out), format_(format) {
    // The buffer is flushed only after a hit has taken it to the limit; the extra room lets that
    // hit overshoot without a reallocation.
    buffer_.reserve(kFlushBytes + 4096);
}

HitWriter::~HitWriter() {
    // A writer left by an exception writes what it holds, as a stream would.
    if (!finished_)
        flush();
}

void HitWriter::write(const StreamedHit& hit) {
    switch (format_) {
    case Format::Text:
        appendLines(buffer_, hit.statement, Lines::ForTerminal);
        buffer_ += '\n';
        break;
    case Format::Tsv:
        appendLines(buffer_, hit.name, Lines::OnOneLine);
        buffer_ += '\t';
        appendLines(buffer_, hit.library, Lines::OnOneLine);
        buffer_ += '\t';
        appendLines(buffer_, dllKey(hit.dll), Lines::OnOneLine);
        buffer_ += '\t';
        appendLines(buffer_, hit.statement, Lines::OnOneLine);
        buffer_ += '\n';
        break;
    case Format::Json:
        writeJson(hit);
        break;
    }
    // Counted after writeJson, which takes zero to mean that the array has yet to be opened.
    ++written_;
    if (buffer_.size() >= kFlushBytes)
        flush();
}

void HitWriter::writeJson(const StreamedHit& hit) {
    using namespace std::string_view_literals;
    // False also for a hit without a type, which then gets null for alias, dll and type.
    const bool declaration = hit.apiType == ApiType::Declares;
    std::optional<std::string_view> alias;
    if (declaration)
        alias = aliasOf(hit.statement);
    // The comma goes before each object but the first, so the last needs no special care. Keys
    // stand in alphabetical order, as QJsonDocument would write them; a new key belongs in its
    // sorted place.
    buffer_ +=
        written_ == 0 ? "[\n    {\n        \"alias\": "sv : ",\n    {\n        \"alias\": "sv;
    if (alias)
        appendJsonString(buffer_, *alias);
    else
        buffer_ += "null"sv;
    buffer_ += ",\n        \"dll\": "sv;
    if (declaration)
        appendJsonString(buffer_, dllKey(hit.dll));
    else
        buffer_ += "null"sv;
    buffer_ += ",\n        \"id\": "sv;
    buffer_ += std::to_string(hit.id);
    buffer_ += ",\n        \"library\": "sv;
    appendJsonString(buffer_, hit.library);
    buffer_ += ",\n        \"line\": "sv;
    if (hit.line > 0)
        buffer_ += std::to_string(hit.line);
    else
        buffer_ += "null"sv;
    buffer_ += ",\n        \"name\": "sv;
    appendJsonString(buffer_, hit.name);
    buffer_ += ",\n        \"statement\": "sv;
    // Line breaks are unified first and escaped for JSON second. lines_ is a member so that its
    // memory is reused from hit to hit.
    lines_.clear();
    appendLines(lines_, hit.statement, Lines::AsShown);
    appendJsonString(buffer_, lines_);
    buffer_ += ",\n        \"type\": "sv;
    if (hit.apiType)
        appendJsonString(buffer_, typeWord(*hit.apiType));
    else
        buffer_ += "null"sv;
    buffer_ += "\n    }"sv;
}

// Converts each type's word once and keeps it; an empty string marks one not converted yet. The
// view points into typeWords_.
std::string_view HitWriter::typeWord(ApiType apiType) {
    std::string& word = typeWords_[size_t(apiTypeId(apiType))];
    if (word.empty())
        word = apiTypeWord(apiType).toStdString();
    return word;
}

// Looks up the raw bytes without copying them; only a new name is copied, since the key must
// outlive the hit. Use the reference before the next call, as an insertion may move the entries.
const std::string& HitWriter::dllKey(std::string_view dll) {
    const QByteArray bytes = QByteArray::fromRawData(dll.data(), qsizetype(dll.size()));
    auto it = dllKeys_.constFind(bytes);
    if (it == dllKeys_.constEnd())
        it = dllKeys_.insert(QByteArray(dll.data(), qsizetype(dll.size())),
                             dllNameKey(QString::fromUtf8(bytes)).toStdString());
    return *it;
}

// Call once, after the last hit: a second call would append another JSON ending. Without hits the
// array is written as [].
void HitWriter::finish() {
    if (format_ == Format::Json)
        buffer_ += written_ == 0 ? "[]\n" : "\n]\n";
    flush();
    finished_ = true;
}

void HitWriter::flush() {
    if (buffer_.empty())
        return;
    // A stream that writes to a QString has no device and takes decoded text. Flushes fall between
    // whole hits, so no multi-byte character is split.
    QIODevice* device = out_.device();
    if (!device) {
        out_ << QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size()));
    } else {
        // Past the stream, in the order it was written.
        out_.flush();
        // A short write shows only in the stream's status. The buffer is cleared all the same, so
        // nothing is written twice.
        if (device->write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size()))
            out_.setStatus(QTextStream::WriteFailed);
    }
    buffer_.clear();
}

// Unlike appendLines, this shows a CR as \r instead of turning it into a line break. Text without
// control characters is returned unchanged.
QString terminalSafe(const QString& text) {
    const auto isControl = [](char16_t c) {
        return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f);
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString safe;
    safe.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u)) {
            safe += c;
            continue;
        }
        switch (u) {
        case 0x07:
            safe += QLatin1String("\\a");
            break;
        case 0x08:
            safe += QLatin1String("\\b");
            break;
        case 0x0b:
            safe += QLatin1String("\\v");
            break;
        case 0x0c:
            safe += QLatin1String("\\f");
            break;
        case 0x0d:
            safe += QLatin1String("\\r");
            break;
        default:
            // Pads to two hex digits: U+0001 becomes \x01.
            safe += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return safe;
}

QString escapeTsvField(const QString& field) {
    QString escaped;
    escaped.reserve(field.size());
    // Line breaks are settled before the loop, which handles LF alone. Escaping the backslash too
    // keeps a real tab (\t) apart from a typed backslash and t (\\t).
    const QString lines = textBoxText(field);
    for (const QChar c : lines) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// These words appear as "type" in the JSON output, so changing one changes what its readers see. A
// value outside the enum gives an empty string.
QString apiTypeWord(ApiType apiType) {
    switch (apiType) {
    case ApiType::Declares:
        return QStringLiteral("declares");
    case ApiType::Constants:
        return QStringLiteral("constants");
    case ApiType::Types:
        return QStringLiteral("types");
    case ApiType::Enums:
        return QStringLiteral("enums");
    }
    return {};
}
