/*
 * Checks the placing of windows, the texts and change marks of the details pane, and the colouring
 * of VB code. Most tests feed tables of inputs to free functions and compare the results, without
 * a main window. The colouring tests attach a highlighter to a text document and read the colours
 * back from the layout of its lines, where the highlighter leaves them as format ranges.
 */
#include "shell/Layout.h"
#include "convert/CodeFor64.h"
#include "search/CopyText.h"
#include "shell/DetailsPane.h"
#include "shell/VbHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

// The roomy size is one and a half times the least: 575 by 420 gives 862 by 630, the half pixel
// dropped. On the 960 by 470 screen the height is held to nine tenths, 423, while 862 still fits
// the width. An empty rectangle sets no limit.
TEST(WindowPlace, StartsRoomyButWithinTheScreenAndNeverBelowItsLeast) {
    const QSize least(575, 420);
    const struct {
        QRect available;
        QSize expected;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QSize(862, 630)},
        // A 1000-pixel screen at twice the scale: 500 logical pixels high.
        {QRect(0, 0, 960, 470), QSize(862, 423).expandedTo(least)},
        // Smaller than the least: the least, for the user to move.
        {QRect(0, 0, 400, 300), least},
        {QRect(), QSize(862, 630)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height());
        EXPECT_EQ(initialWindowSize(least, c.available), c.expected);
    }
}

// Slot 0 gives the first frame back unchanged; higher slots move it by whole steps and keep its
// size.
TEST(WindowPlace, AFurtherWindowOpensOffsetAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1280, 1000);
    const QRect first(100, 100, 600, 450);
    EXPECT_EQ(cascadedFrame(first, 0, screen), first);
    const QRect second = cascadedFrame(first, 1, screen);
    EXPECT_EQ(second.topLeft(), first.topLeft() + QPoint(kWindowCascade, kWindowCascade));
    EXPECT_EQ(second.size(), first.size());
    // Near the corner the cascade starts again inside the screen.
    const QRect corner(650, 520, 600, 450);
    // The corner frame ends at 1250 by 970 on a 1280 by 1000 screen, so only 30 pixels are left
    // each way. Eleven slots therefore have to wrap round, and none may land on the first window
    // again.
    for (int slot = 1; slot < 12; ++slot) {
        const QRect moved = cascadedFrame(corner, slot, screen);
        SCOPED_TRACE(slot);
        EXPECT_TRUE(screen.contains(moved));
        EXPECT_NE(moved.topLeft(), corner.topLeft());
    }
}

// A span is a start and a length in the converted text. "Declare " takes 8 characters, so PtrSafe
// is {8, 7}. In the GetDC row the changed types start at 59 and 71 and are marked as the whole
// word LongPtr, not just the added "Ptr".
TEST(DetailsPaneText, ChangedSpansMarkWhatTheConversionAddedOrChanged) {
    const struct {
        const char* before;
        const char* after;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"Declare Function GetTickCount Lib \"kernel32\" () As Long",
         "Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long",
         {{8, 7}}},
        // Two types changed: each marked, the unchanged ones left alone.
        {"Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long",
         "Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd As LongPtr) As LongPtr",
         {{8, 7}, {59, 7}, {71, 7}}},
        {"Public Const MAX_PATH = 260", "Public Const MAX_PATH = 260", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        const QString after = QString::fromLatin1(c.after);
        const auto spans = changedSpans(QString::fromLatin1(c.before), after);
        EXPECT_EQ(spans, c.expected);
        // A span must not consist of blanks alone, which would show as a mark on nothing.
        for (const auto& [from, length] : spans)
            EXPECT_FALSE(after.mid(from, length).trimmed().isEmpty());
    }
}

TEST(DetailsPaneText, TheWordSaysHowTheTypesWereFound) {
    // One report counts a checked type, the other names a guessed one. The word depends on the
    // report as well as the target: imported code gets none even with a checked type, and neither
    // does a report with nothing in it.
    CodeReport checked;
    checked.checked = 1;
    CodeReport guessed;
    guessed.guessed << QStringLiteral("MyFunction");
    EXPECT_EQ(typedByText(CodeFor::Vba7, checked),
              QStringLiteral("checked against the Windows API reference"));
    EXPECT_EQ(typedByText(CodeFor::Vba7AndOlder, guessed),
              QStringLiteral("guessed from argument names"));
    EXPECT_TRUE(typedByText(CodeFor::AsImported, checked).isEmpty());
    EXPECT_TRUE(typedByText(CodeFor::Vba7, CodeReport{}).isEmpty());
}

// The frame of "#If VBA7" is no change, each half is compared with the
// statement on its own, and equal halves show once.
TEST(DetailsPaneText, TheVba7FrameIsNoChangeAndEqualHalvesShowOnce) {
    const QString constant = QStringLiteral("Public Const MAX_PATH = 260");
    // A constant reads the same in both halves, so the frame is the only thing the conversion
    // adds.
    const QString framed = textBoxText(codeText({constant}, CodeFor::Vba7AndOlder)).trimmed();
    // Without this the two checks below would pass on text that never had a frame.
    ASSERT_TRUE(framed.startsWith(QStringLiteral("#If VBA7"))) << framed.toStdString();
    EXPECT_EQ(withoutEqualHalves(framed), constant);
    EXPECT_TRUE(changedLineSpans(constant, framed).empty());

    const QString declare =
        QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long");
    // The halves differ by PtrSafe, so both have to stay.
    const QString both = QStringLiteral("#If VBA7 Then\nDeclare PtrSafe Function GetTickCount Lib "
                                        "\"kernel32\" () As Long\n#Else\n") +
                         declare + QStringLiteral("\n#End If");
    EXPECT_EQ(withoutEqualHalves(both), both);
    // The first half differs from the statement in one word and the second not at all, which
    // leaves one span. Its start counts from the beginning of the whole framed text.
    const auto spans = changedLineSpans(declare, both);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(both.mid(spans[0].first, spans[0].second), QStringLiteral("PtrSafe"));
    // Nested frames stay whole.
    const QString nested = QStringLiteral("#If VBA7 Then\n#If Win64 Then\nA\n#Else\nB\n#End If\n"
                                          "#Else\nB\n#End If");
    EXPECT_EQ(withoutEqualHalves(nested), nested);
}

// Lightness runs from 0 to 255. On white a colour has to be darker than 135, and on the dark base
// of 30 lighter than 150, whatever the hue.
TEST(CodeColours, ReadOnALightAndADarkBase) {
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (int hue : {20, 120, 220, 280}) {
        SCOPED_TRACE(hue);
        // Far enough in lightness from the base to read.
        EXPECT_GT(std::abs(readableColour(light, hue).lightness() - 255), 120);
        EXPECT_GT(std::abs(readableColour(dark, hue).lightness() - 30), 120);
    }
}

TEST(CodeColours, KeywordsStringsCommentsAndNumbers) {
    QTextDocument document;
    // The second line holds a doubled quote followed by rem inside a string: the string must run
    // on past the quotes and rem must not start a comment. In the last line Rem does start one.
    document.setPlainText(
        QStringLiteral("Public Const MAX_PATH = &H104& ' the longest path\n"
                       "Declare Function Beep Lib \"k\"\"rem\" (ByVal n As Long) As Long\n"
                       "#If Win64 Then\n"
                       "Rem all of it"));
    // No event loop runs before the formats are read, so the colouring has to be done by the end
    // of the constructor.
    const VbHighlighter colours(&document);
    // What each range of each line is coloured as.
    auto kinds = [&colours](const QTextBlock& block) {
        QStringList seen;
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            const QString text = block.text().mid(range.start, range.length);
            // "c" stands for whatever is none of the other three formats. Text without a format,
            // such as MAX_PATH or the equals sign, has no range and does not appear at all.
            const QString kind = range.format == colours.keywordFormat()  ? QStringLiteral("k")
                                 : range.format == colours.stringFormat() ? QStringLiteral("s")
                                 : range.format == colours.numberFormat() ? QStringLiteral("n")
                                                                          : QStringLiteral("c");
            seen << kind + u':' + text;
        }
        return seen;
    };
    QTextBlock block = document.begin();
    EXPECT_EQ(kinds(block),
              (QStringList{QStringLiteral("k:Public"), QStringLiteral("k:Const"),
                           QStringLiteral("n:&H104&"), QStringLiteral("c:' the longest path")}));
    block = block.next();
    EXPECT_EQ(kinds(block), (QStringList{QStringLiteral("k:Declare"), QStringLiteral("k:Function"),
                                         QStringLiteral("k:Lib"), QStringLiteral("s:\"k\"\"rem\""),
                                         QStringLiteral("k:ByVal"), QStringLiteral("k:As"),
                                         QStringLiteral("k:Long"), QStringLiteral("k:As"),
                                         QStringLiteral("k:Long")}));
    block = block.next();
    EXPECT_EQ(kinds(block), (QStringList{QStringLiteral("k:#If"), QStringLiteral("k:Win64"),
                                         QStringLiteral("k:Then")}));
    EXPECT_EQ(kinds(block.next()), QStringList{QStringLiteral("c:Rem all of it")});
}

// A long text is coloured where it is seen, and further as it scrolls.
TEST(CodeColours, OnlyTheLinesInSightAtFirst) {
    QTextDocument document;
    document.documentLayout(); // as a text view's document has one
    VbHighlighter colours(&document);
    colours.colourOnly(0, 9);
    QStringList lines;
    // The lines all hold keywords, so one without formats is a line not yet coloured.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("Public Const C%1 = %1").arg(i);
    document.setPlainText(lines.join(u'\n'));
    auto coloured = [&document](int number) {
        return !document.findBlockByNumber(number).layout()->formats().isEmpty();
    };
    EXPECT_TRUE(coloured(0));
    EXPECT_TRUE(coloured(9));
    EXPECT_FALSE(coloured(10));
    EXPECT_FALSE(coloured(150));
    // The new range adds to the old one; the lines between the two stay uncoloured.
    colours.colourOnly(145, 155);
    EXPECT_TRUE(coloured(150));
    EXPECT_TRUE(coloured(0)); // what was seen keeps its colours
    EXPECT_FALSE(coloured(100));
}
