// The hits as the command line writes them: JSON exactly as QJsonDocument
// lays it out, TSV and text as a text box shows the lines, whatever bytes
// the names and statements hold.
#include "cli/HitFormats.h"
#include "search/CopyText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The members are filled by position in the braces below, so their order here has to match every
// initializer.
struct Item {
    qint64 id;
    std::string name, library, statement, dll;
    // Empty for a hit without a type: the JSON test then expects null for both type and dll.
    std::optional<ApiType> apiType;
    // Zero stands for no known line, and JSON then holds null rather than 0.
    qint64 line;
    // Empty means JSON null, while a null QString still means an empty JSON string. So Alias "" in
    // item 3 gives "", and the unclosed quote in item 4 gives null.
    std::optional<QString> alias; // what the statement's Alias clause names
};

const std::vector<Item>& items() {
    static const std::vector<Item> all = {
        {1, "GetTickCount", "Win", "Declare Function GetTickCount Lib \"kernel32\" () As Long",
         "kernel32", ApiType::Declares, 12, std::nullopt},
        {2, "SendMessage", "Win",
         "Declare Function SendMessage Lib \"USER32.DLL\"\tAlias  \"SendMessageA\" (ByVal hWnd As "
         "Long) As Long",
         " USER32.DLL ", ApiType::Declares, 0, QStringLiteral("SendMessageA")},
        {3, "lib", "Win", "Declare Sub x LIB \"a\" alias \"\" ()", "a", ApiType::Declares, 1,
         QString()},
        {4, "Noalias", "Win", "Declare Sub x Lib \"a\" Alias \"open", "a", ApiType::Declares, 1,
         std::nullopt},
        // Quotes, backslashes, control characters, tabs and line breaks of
        // every kind, and text that is not ASCII.
        {5, "Q\"\\\x01\x1b\x7f", "Lib\tr\xc3\xa4ry \xe2\x82\xac",
         "Type T\r\n    a As Long\r    b\\c\n\tEnd Type\b\f", "", ApiType::Types, 7, std::nullopt},
        {6, "Odd", "Win", "Public Const X = 1", "", std::nullopt, 0, std::nullopt},
        // Bytes that are no UTF-8 become U+FFFD, as through a QString.
        {7, "Bad\xff\xfe", "Win", "Public Const Bad = \"\xc3\"", "", ApiType::Constants, 3,
         std::nullopt},
    };
    return all;
}

// The alias is left behind on purpose of the comparison: the writer gets the statement alone and
// has to find the alias in it.
StreamedHit streamed(const Item& item) {
    return {item.id, item.name, item.library, item.statement, item.dll, item.apiType, item.line};
}

// The length is passed along, so a zero byte would not end the text early.
QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// finish() comes after the last hit, and even without hits it completes the output, as the empty
// JSON array shows. The stream buffers, so out is complete only after flush().
QString written(HitWriter::Format format, const std::vector<Item>& from) {
    QString out;
    QTextStream stream(&out);
    HitWriter writer(stream, format);
    for (const Item& item : from)
        writer.write(streamed(item));
    writer.finish();
    stream.flush();
    return out;
}

// QJsonObject keeps its keys sorted, so the expected text starts each object with alias and ends
// it with type, whatever the order below.
TEST(HitWriter, JsonIsWhatQJsonDocumentWrites) {
    QJsonArray array;
    for (const Item& item : items()) {
        // Only a declaration has a dll; other types get null, not an empty string. For item 2, "
        // USER32.DLL " is trimmed, lowered and cut to "user32".
        const bool declaration = item.apiType == ApiType::Declares;
        array.append(QJsonObject{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("name"), text(item.name)},
            {QStringLiteral("library"), text(item.library)},
            {QStringLiteral("type"),
             item.apiType ? QJsonValue(apiTypeWord(*item.apiType)) : QJsonValue()},
            {QStringLiteral("dll"),
             declaration ? QJsonValue(QStringLiteral("%1").arg(
                               text(item.dll).trimmed().toLower().remove(QStringLiteral(".dll"))))
                         : QJsonValue()},
            {QStringLiteral("alias"), item.alias ? QJsonValue(*item.alias) : QJsonValue()},
            {QStringLiteral("line"), item.line > 0 ? QJsonValue(item.line) : QJsonValue()},
            {QStringLiteral("statement"), textBoxText(text(item.statement))}});
    }
    EXPECT_EQ(written(HitWriter::Format::Json, items()),
              QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    EXPECT_EQ(written(HitWriter::Format::Json, {}), QStringLiteral("[]\n"));
}

TEST(HitWriter, TsvKeepsEachHitOnItsLine) {
    QString tsv;
    for (const Item& item : items()) {
        // Unlike in JSON, a hit that is no declaration keeps its column here, as an empty field
        // between two tabs.
        const QString dll = text(item.dll).trimmed().toLower().remove(QStringLiteral(".dll"));
        tsv += escapeTsvField(text(item.name)) + u'\t' + escapeTsvField(text(item.library)) +
               u'\t' + escapeTsvField(dll) + u'\t' + escapeTsvField(text(item.statement)) + u'\n';
    }
    EXPECT_EQ(written(HitWriter::Format::Tsv, items()), tsv);
}

TEST(HitWriter, TextShowsTheLinesAndNoControlCharacterATerminalWouldObey) {
    const struct {
        std::string statement;
        QString shown;
    } cases[] = {
        {"Type T\r\n    a As Long\r    b\\c\n\tEnd Type",
         QStringLiteral("Type T\n    a As Long\n    b\\c\n\tEnd Type")},
        {"Public Const T = \"\x1b]2;owned\x07\"",
         QStringLiteral("Public Const T = \"\\x1b]2;owned\\a\"")},
        {"\x08\x0b\x0c\x01\x7f", QStringLiteral("\\b\\v\\f\\x01\\x7f")},
        // C1 controls are escaped, other text that is not ASCII is not.
        {"a\xc2\x9b"
         "b \xc2\xa0 \xc3\xa4 \xe2\x82\xac \xc2",
         QStringLiteral("a\\x9bb \u00a0 \u00e4 \u20ac \ufffd")},
    };
    // Only the statement and one closing line break are expected; the name and library do not
    // appear in this format.
    for (const auto& c : cases) {
        Item item{1, "T", "Win", c.statement, "", ApiType::Constants, 0, std::nullopt};
        EXPECT_EQ(written(HitWriter::Format::Text, {item}), c.shown + u'\n') << c.statement;
    }
    // Each character below U+00A0 as the messages show it (terminalSafe).
    for (char16_t code = 1; code < 0xa0; ++code) {
        // The letters on both sides keep the character off the ends of the statement, where
        // trimming could hide it.
        const QString one = QStringLiteral("a") + QChar(code) + QStringLiteral("b");
        // From U+0080 on, a character takes two bytes: U+009B arrives as C2 9B, so the writer has
        // to decode before it escapes.
        const QByteArray bytes = one.toUtf8();
        Item item{1, "T", "Win", bytes.toStdString(), "", ApiType::Constants, 0, std::nullopt};
        EXPECT_EQ(written(HitWriter::Format::Text, {item}), terminalSafe(textBoxText(one)) + u'\n')
            << int(code);
    }
}

TEST(HitWriter, ManyHitsArriveWholeAndInOrder) {
    // Past the buffer's size several times.
    std::vector<Item> many;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "Name" + std::to_string(i);
        many.push_back({i, name, "Lib", "Public Const " + name + " = " + std::to_string(i), "",
                        ApiType::Constants, 0, std::nullopt});
        // Lines grow from 23 to 31 characters, 597,780 in all, and each number occurs in just one
        // line, so a lost, doubled or swapped hit changes the text.
        expected += QStringLiteral("Public Const %1 = %2\n").arg(text(name)).arg(i);
    }
    EXPECT_EQ(written(HitWriter::Format::Text, many), expected);
}

} // namespace
