/*
 * Shows a statement beside its converted form and marks the tokens that differ. showItem first
 * reduces a copy with two equal halves to one, then compares it with the statement; if they
 * differ, changedLineSpans cuts the copy into runs between "#" lines and changedSpans compares
 * each run token by token. The resulting spans become underlined, tinted text in the document. A
 * property on the code blocks tells the highlighter where to work, and the underline is what
 * markedSpans later looks for, so both formats carry meaning beyond their look.
 */
#include "shell/DetailsPane.h"

#include "search/CopyText.h"
#include "shell/VbHighlighter.h"

#include <QEvent>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// The property that makes a block code, which the colours reach; headings
// and words stay as they are.
constexpr int kCodeBlock = QTextFormat::UserProperty + 1;

struct Token {
    int start, length;
    QString text;
};

// A token is a run of word characters or one other character that is not a space: "As Long)" gives
// As at 0, Long at 3 and ) at 7. Spaces and line breaks give no token, so a difference in spacing
// alone is never a change.
std::vector<Token> tokens(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\w+|[^\\w\\s]"));
    std::vector<Token> result;
    for (auto m = word.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch t = m.next();
        result.push_back({int(t.capturedStart()), int(t.capturedLength()), t.captured()});
    }
    return result;
}

// The colours of the text view, kept to the code blocks.
class CodeBlockColours : public VbHighlighter {
public:
    using VbHighlighter::VbHighlighter;

protected:
    // boolProperty is false for a block without the property, so headings never reach the base
    // class.
    void highlightBlock(const QString& text) override {
        if (currentBlock().blockFormat().boolProperty(kCodeBlock))
            VbHighlighter::highlightBlock(text);
    }
};
} // namespace

// Letter case is ignored, and tokens missing from after leave no span. "Declare Function" against
// "Declare PtrSafe Function" gives one span, (8, 7). Time and memory grow with the product of the
// two token counts.
std::vector<std::pair<int, int>> changedSpans(const QString& before, const QString& after) {
    // The longest common run of tokens; what after holds beyond it changed.
    const std::vector<Token> a = tokens(before), b = tokens(after);
    const size_t n = a.size(), m = b.size();
    // common[i][j] is the most tokens that a from i on and b from j on can share in order. The
    // extra row and column stand for an empty rest and stay 0; filling from the end has the
    // entries each step needs ready.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = a[i].text.compare(b[j].text, Qt::CaseInsensitive) == 0
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::pair<int, int>> spans;
    auto mark = [&spans, &after](const Token& t) {
        // Neighbouring changed tokens make one span, with what lies between.
        if (!spans.empty()) {
            auto& last = spans.back();
            const int gapFrom = last.first + last.second;
            // With tokens at 10 (length 2) and 13 (length 7), the gap is one space and the span
            // becomes (10, 10). A kept token in the gap starts a new span instead.
            if (after.mid(gapFrom, t.start - gapFrom).trimmed().isEmpty()) {
                last.second = t.start + t.length - last.first;
                return;
            }
        }
        spans.emplace_back(t.start, t.length);
    };
    size_t i = 0, j = 0;
    while (j < m) {
        if (i < n && a[i].text.compare(b[j].text, Qt::CaseInsensitive) == 0) {
            ++i;
            ++j;
        } else if (i < n && common[i + 1][j] >= common[i][j + 1]) {
            // Skipping a token of before loses nothing of the common run here, and it leaves no
            // mark. Once before is used up, the rest of after is marked.
            ++i;
        } else {
            mark(b[j]);
            ++j;
        }
    }
    return spans;
}

namespace {
bool isDirective(const QString& line) {
    return line.trimmed().startsWith(u'#');
}
} // namespace

// Five lines are the least that can hold the frame and a line in each half. A line break after
// "#End If" makes the last line empty, so such a text comes back as it is.
QString withoutEqualHalves(const QString& code) {
    const QStringList lines = code.split(u'\n');
    if (lines.size() < 5 || !lines.front().trimmed().startsWith(QLatin1String("#If VBA7")) ||
        lines.back().trimmed().compare(QLatin1String("#End If"), Qt::CaseInsensitive) != 0)
        return code;
    // The #Else of the outer #If, past any #If inside.
    int depth = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("#If"), Qt::CaseInsensitive))
            ++depth;
        else if (line.startsWith(QLatin1String("#End If"), Qt::CaseInsensitive))
            --depth;
        else if (depth == 0 && line.compare(QLatin1String("#Else"), Qt::CaseInsensitive) == 0) {
            const QStringList first = lines.mid(1, i - 1);
            const QStringList second = lines.mid(i + 1, lines.size() - i - 2);
            return first == second ? first.join(u'\n') : code;
        }
    }
    return code;
}

std::vector<std::pair<int, int>> changedLineSpans(const QString& statement, const QString& copied) {
    std::vector<std::pair<int, int>> spans;
    // Runs of code lines between the frame's lines, each against the statement.
    const auto compareRun = [&](int from, int to) {
        if (to <= from)
            return;
        // Each run is compared with the whole statement afresh, and its spans count from the run's
        // start. After "#If VBA7 Then" and its line break, 14 characters, a span (8, 7) becomes
        // (22, 7).
        for (const auto& [start, length] : changedSpans(statement, copied.mid(from, to - from)))
            spans.emplace_back(from + start, length);
    };
    int runStart = 0, at = 0;
    while (at <= copied.size()) {
        int end = int(copied.indexOf(u'\n', at));
        if (end < 0)
            end = int(copied.size());
        if (isDirective(copied.mid(at, end - at))) {
            compareRun(runStart, at);
            // After a directive on the last line this is one past the end of the text, and
            // compareRun then returns without comparing.
            runStart = end + 1;
        }
        at = end + 1;
    }
    compareRun(runStart, int(copied.size()));
    return spans;
}

QString typedByText(CodeFor code, const CodeReport& report) {
    if (code == CodeFor::AsImported)
        return {};
    // A guess outweighs a check: one guessed type is enough for the weaker wording.
    if (!report.guessed.isEmpty())
        return QStringLiteral("guessed from argument names");
    if (report.checked > 0)
        return QStringLiteral("checked against the Windows API reference");
    return {};
}

DetailsPane::DetailsPane(QWidget* parent) : QGroupBox(QStringLiteral("  Details"), parent) {
    view_ = new QTextEdit(this);
    view_->setReadOnly(true);
    // Long declarations wrap at the pane's edge.
    view_->setLineWrapMode(QTextEdit::WidgetWidth);
    // setReadOnly sets these flags itself, so this call has to follow it.
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setAccessibleName(QStringLiteral("Details of the selected item"));
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Two lines at the window's least size; the splitter gives it more.
    view_->setMinimumHeight(2 * view_->fontMetrics().lineSpacing() + 2 * view_->frameWidth() + 8);
    view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    colours_ = new CodeBlockColours(view_->document());
    colours_->setPalette(view_->palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 6);
    layout->addWidget(view_);
    clearItem();
}

void DetailsPane::clearItem() {
    view_->clear();
    view_->setPlaceholderText(
        QStringLiteral("Select an item in either list to see its statement here."));
}

void DetailsPane::showItem(const Shown& shown) {
    view_->clear();
    QTextCursor at(view_->document());
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    QTextCharFormat plain;
    QTextBlockFormat code;
    code.setProperty(kCodeBlock, true);
    const QTextBlockFormat prose;

    // The marks count from the start of the code, not of the document: with start at 120, a mark
    // (8, 7) covers positions 120 + 8 to 135. A line break takes one position, as it does in the
    // string, so the offsets hold across lines.
    auto addCode = [&](const QString& statement, const std::vector<std::pair<int, int>>& marks) {
        const QString text = textBoxText(statement);
        at.insertBlock(code, plain);
        const int start = at.position();
        at.insertText(text, plain);
        QTextCharFormat changed;
        changed.setFontUnderline(true);
        changed.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        // An amber tint on the base, unlike a selection, so that the code's
        // colours still read on it.
        const QColor mark(255, 190, 0), base = palette().color(QPalette::Base);
        // Three tenths amber and seven tenths base follow a light or dark palette: about (1, 0.92,
        // 0.7) on white and (0.3, 0.22, 0) on black.
        changed.setBackground(QColor::fromRgbF(0.3f * mark.redF() + 0.7f * base.redF(),
                                               0.3f * mark.greenF() + 0.7f * base.greenF(),
                                               0.3f * mark.blueF() + 0.7f * base.blueF()));
        for (const auto& [from, length] : marks) {
            QTextCursor span(view_->document());
            span.setPosition(start + from);
            span.setPosition(start + from + length, QTextCursor::KeepAnchor);
            span.mergeCharFormat(changed);
        }
        at.movePosition(QTextCursor::End);
    };

    // A cleared document still has one block; using it avoids an empty line at the top.
    at.setBlockFormat(prose);
    at.insertText(shown.hit.name + QStringLiteral(" in ") + shown.hit.library, heading);
    if (!shown.origin.isEmpty())
        at.insertText(QStringLiteral(", ") + shown.origin, plain);
    if (shown.gone) {
        at.insertBlock(prose, plain);
        at.insertText(QStringLiteral("No longer in the database: it was removed with its library."),
                      plain);
    }
    const QString statement = textBoxText(shown.hit.statement);
    const QString copied = withoutEqualHalves(textBoxText(shown.copied));
    const QString word = typedByText(shown.code, shown.report);
    const QString asCopied = QStringLiteral("as \"%1\" copies it:").arg(codeForText(shown.code));
    at.insertBlock(prose, heading);
    // This comparison is exact, while changedSpans ignores case and spacing. A copy that differs
    // only in those is shown as a second block without marks.
    if (copied == statement) {
        // One block when nothing changes.
        at.insertText(QStringLiteral("As imported, and ") + asCopied, heading);
        if (!word.isEmpty())
            at.insertText(QStringLiteral(" ") + word, plain);
        addCode(statement, {});
    } else {
        at.insertText(QStringLiteral("As imported:"), heading);
        addCode(statement, {});
        // Passing prose each time matters: a block inserted without a format would take over the
        // code property from the block before.
        at.insertBlock(prose, plain);
        at.insertBlock(prose, heading);
        at.insertText(asCopied.left(1).toUpper() + asCopied.mid(1), heading);
        if (!word.isEmpty())
            at.insertText(QStringLiteral(" ") + word, plain);
        addCode(copied, changedLineSpans(statement, copied));
    }
    view_->moveCursor(QTextCursor::Start);
}

QString DetailsPane::text() const {
    return view_->toPlainText();
}

// Finds the marks by their underline, which showItem gives to nothing else. Fragments end with
// their block, so a mark that runs over two lines comes back as two spans.
std::vector<std::pair<int, int>> DetailsPane::markedSpans() const {
    std::vector<std::pair<int, int>> spans;
    for (QTextBlock block = view_->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontUnderline())
                spans.emplace_back(fragment.position(), fragment.length());
        }
    return spans;
}

void DetailsPane::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colours_->setPalette(view_->palette());
}
