/*
 * Shows a local HTML file in a text browser, with a find bar that stays hidden until asked for.
 * Buttons, Enter and shortcuts all lead to findNext, which reads the find box and moves the
 * browser's selection. showFile keeps the loaded path in shown_ and uses it to avoid loading the
 * same file twice. showHelpFile is the way in that keeps one viewer per owner, reusing the child
 * it finds.
 */
#include "platform/ui/HelpViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window) {
    // Closing only hides the window, so showHelpFile finds it again with its text and shown_ still
    // in place.
    setAttribute(Qt::WA_DeleteOnClose, false);
    browser = new QTextBrowser(this);
    browser->setOpenExternalLinks(true);
    browser->setAccessibleName(QStringLiteral("Help text"));

    findBar_ = new QWidget(this);
    auto* label = new QLabel(QStringLiteral("Fi&nd:"), findBar_);
    findBox = new QLineEdit(findBar_);
    findBox->setAccessibleName(QStringLiteral("Find in the help"));
    label->setBuddy(findBox);
    auto* next = new QPushButton(QStringLiteral("Ne&xt"), findBar_);
    auto* previous = new QPushButton(QStringLiteral("&Previous"), findBar_);
    for (QPushButton* button : {next, previous})
        button->setAutoDefault(false);
    findResult_ = new QLabel(findBar_);
    auto* bar = new QHBoxLayout(findBar_);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->addWidget(label);
    bar->addWidget(findBox, 1);
    bar->addWidget(next);
    bar->addWidget(previous);
    bar->addWidget(findResult_);
    findBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(browser);
    layout->addWidget(findBar_);
    resize(640, 520);

    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(findBox, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // While typing, the place found grows with the text instead of moving on.
    connect(findBox, &QLineEdit::textEdited, this, [this] {
        // Back to the start of the selection before searching: with "he" found at position 10,
        // typing "hel" searches from 10 again and can stay there, where a search from the
        // selection's end at 12 would miss it. Setting the position without an anchor also drops
        // the selection.
        QTextCursor cursor = browser->textCursor();
        cursor.setPosition(cursor.selectionStart());
        browser->setTextCursor(cursor);
        findNext();
    });
    auto* shiftEnter = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), findBox);
    // Active only while the find box itself has the focus, so Shift+Enter elsewhere in the window
    // keeps its own meaning.
    shiftEnter->setContext(Qt::WidgetShortcut);
    connect(shiftEnter, &QShortcut::activated, this, [this] { findNext(true); });

    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this,
            &HelpViewer::showFindBar);
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
            [this] { findNext(); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { findNext(true); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &HelpViewer::closeFindBarOrWindow);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
            &QWidget::close);
}

void HelpViewer::showFindBar() {
    findBar_->show();
    findBox->setFocus(Qt::ShortcutFocusReason);
    findBox->selectAll();
}

bool HelpViewer::findBarShown() const {
    return findBar_->isVisible();
}

bool HelpViewer::findNext(bool backward) {
    const QString text = findBox->text();
    // Cleared before the empty check, so that an old "Not found" goes away with the text it was
    // about.
    findResult_->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (browser->find(text, flags))
        return true;
    // Nothing between the cursor and the end of the search: start again from the opposite end,
    // once. If that fails too the text is nowhere, and the cursor stays at that end with nothing
    // selected.
    QTextCursor cursor = browser->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    browser->setTextCursor(cursor);
    if (browser->find(text, flags))
        return true;
    findResult_->setText(QStringLiteral("Not found"));
    return false;
}

void HelpViewer::closeFindBarOrWindow() {
    if (findBar_->isVisible()) {
        findBar_->hide();
        // The focus was in the bar just hidden; the text takes it so that the keys scroll again.
        browser->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    close();
}

void HelpViewer::showFile(const QString& file, const QString& anchor) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        // The browser is about to hold the message instead of a file. With shown_ empty, a later
        // call for the same path loads it once the file exists.
        shown_.clear();
        setWindowTitle(QStringLiteral("Help"));
        // The path goes into HTML, where a folder name with an ampersand would otherwise be read
        // as markup.
        browser->setHtml(QStringLiteral("<h2>The help file could not be found.</h2>"
                                        "<p>It should be here:<br>%1</p>")
                             .arg(QDir::toNativeSeparators(file).toHtmlEscaped()));
    } else {
        // Made absolute so that a relative and a full path to one file compare equal below.
        const QString path = info.absoluteFilePath();
        if (shown_ != path) {
            // Loaded before the title is read and the anchor looked up, as both come from the
            // loaded document.
            browser->setSource(QUrl::fromLocalFile(path));
            shown_ = path;
        }
        const QString title = browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
        if (!anchor.isEmpty())
            browser->scrollToAnchor(anchor);
    }
    show();
    raise();
    activateWindow();
}

HelpViewer& showHelpFile(QWidget& owner, const QString& file, const QString& anchor) {
    // Direct children only: a viewer that belongs to a widget further down is not this owner's.
    auto* viewer = owner.findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new HelpViewer(&owner);
    viewer->showFile(file, anchor);
    return *viewer;
}
