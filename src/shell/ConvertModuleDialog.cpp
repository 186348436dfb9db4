/*
 * Lets the user list modules, converts them together and ties each report line to a place in the
 * converted text. The constructor builds the widgets and connects them to the handlers.
 * btnConvert_Click reads the list and the code choice, keeps the outcome in result_ and fills
 * rows_ in step with lstReport, so that a report row is also an index into rows_.
 * lstReport_DblClick depends on that pairing to find the file and line that showConverted
 * displays.
 */
#include "shell/ConvertModuleDialog.h"

#include "platform/core/AppError.h"
#include "platform/core/Progress.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Modal.h"
#include "shell/Layout.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
// One "\n" per line end, as the conversion counts lines.
QString shownText(const QString& text) {
    // The longest line end stands first, so that "a\r\r\nb" becomes "a\nb" with one break; tried
    // as "\r\n" or "\r" alone it would give two and shift the later line numbers. A lone "\n" is
    // left as it is.
    static const QRegularExpression lineEnd(QStringLiteral("\r\r\n|\r\n|\r"));
    return QString(text).replace(lineEnd, QStringLiteral("\n"));
}
} // namespace

ConvertModuleDialog::ConvertModuleDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ConvertModuleDialog"));
    setWindowTitle(QStringLiteral("Convert Module to 64-bit"));

    lstModules = new QListWidget(this);
    lstModules->setObjectName(QStringLiteral("lstModules"));
    lstModules->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A few modules at a time; the report and the module take the height.
    lstModules->setMaximumHeight(lstModules->fontMetrics().height() * 6);
    btnAdd = new QPushButton(QStringLiteral("&Add..."), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    cboCode = new QComboBox(this);
    cboCode->setObjectName(QStringLiteral("cboCode"));
    // The enum value travels as the entry's data, and btnConvert_Click casts it back; the entries
    // can be reordered or reworded without changing what is converted.
    for (const CodeFor code : {CodeFor::Vba7, CodeFor::Vba7AndOlder})
        cboCode->addItem(codeForText(code), int(code));
    btnConvert = new QPushButton(QStringLiteral("&Convert"), this);
    btnConvert->setObjectName(QStringLiteral("btnConvert"));
    btnConvert->setDefault(true);
    lstReport = new QListWidget(this);
    lstReport->setObjectName(QStringLiteral("lstReport"));
    lblConverted = new QLabel(QStringLiteral("Converted module:"), this);
    lblConverted->setObjectName(QStringLiteral("lblConverted"));
    txtConverted = new QPlainTextEdit(this);
    txtConverted->setObjectName(QStringLiteral("txtConverted"));
    txtConverted->setReadOnly(true);
    txtConverted->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = txtConverted->font();
    fixed.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt pick another fixed-pitch font where no family has this name.
    fixed.setStyleHint(QFont::Monospace);
    txtConverted->setFont(fixed);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* moduleButtons = new QVBoxLayout;
    moduleButtons->addWidget(btnAdd);
    moduleButtons->addWidget(btnRemove);
    moduleButtons->addStretch();
    auto* modules = new QHBoxLayout;
    modules->addWidget(lstModules, 1);
    modules->addLayout(moduleButtons);
    auto* options = new QHBoxLayout;
    auto* codeLabel = new QLabel(QStringLiteral("C&ode for:"), this);
    codeLabel->setBuddy(cboCode);
    options->addWidget(codeLabel);
    options->addWidget(cboCode);
    options->addWidget(new QLabel(QStringLiteral("Copies are written beside the modules as "
                                                 "NAME-64.EXT."),
                                  this),
                       1);
    options->addWidget(btnConvert);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(lblConverted);
    lowerLayout->addWidget(txtConverted);
    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(
        new QLabel(QStringLiteral("Report (double-click a line to see it):"), this));
    upperLayout->addWidget(lstReport);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    auto* modulesLabel = new QLabel(QStringLiteral("&Modules (.bas, .cls, .frm):"), this);
    modulesLabel->setBuddy(lstModules);
    layout->addWidget(modulesLabel);
    layout->addLayout(modules);
    layout->addLayout(options);
    layout->addWidget(splitter, 1);
    layout->addLayout(closeRow);
    // Room for a module and its report, within the screen at any scale.
    const QScreen* screen = owner ? owner->screen() : this->screen();
    // Without a screen the rectangle is empty, and initialWindowSize gets it so. The size is asked
    // for here, after the layouts are filled, because minimumSizeHint depends on them.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    resize(initialWindowSize(minimumSizeHint(), available));

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAdd_Click(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemove_Click(); });
    connect(btnConvert, &QPushButton::clicked, this, [this] { btnConvert_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::hide);
    connect(lstReport, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { lstReport_DblClick(lstReport->row(item)); });
    // Enter on a row activates it, and on some platforms a double-click does so as well. The
    // handler may then run twice for one row, which just selects the same line again.
    connect(lstReport, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { lstReport_DblClick(lstReport->row(item)); });
}

void ConvertModuleDialog::btnAdd_Click() {
    CommonDialog dialog(this);
    dialog.DialogTitle = QStringLiteral("Add Module");
    dialog.Filter = QStringLiteral("VBA Modules (*.bas;*.cls;*.frm)|*.bas;*.cls;*.frm|All files "
                                   "(*)|*");
    dialog.Flags = CommonDialog::cdlOFNHideReadOnly;
    dialog.CancelError = false;
    dialog.ShowOpen();
    if (dialog.FileName.isEmpty())
        return;
    // Paths are listed with native separators, and the search for a duplicate compares that same
    // form, so picking a file again adds no second entry.
    const QString path = QDir::toNativeSeparators(dialog.FileName);
    if (lstModules->findItems(path, Qt::MatchExactly).isEmpty())
        lstModules->addItem(path);
}

void ConvertModuleDialog::btnRemove_Click() {
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a list of
    // its own, which the deletions do not disturb.
    qDeleteAll(lstModules->selectedItems());
}

void ConvertModuleDialog::btnConvert_Click() {
    if (lstModules->count() == 0) {
        MsgBox(QStringLiteral("Add the modules to convert first."), vb::vbInformation);
        return;
    }
    ModuleConversionRequest request;
    request.code = CodeFor(cboCode->currentData().toInt());
    QStringList existing;
    for (int i = 0; i < lstModules->count(); ++i) {
        // The list shows native separators; the conversion and the check for copies get Qt's
        // forward slashes back.
        const QString module = QDir::fromNativeSeparators(lstModules->item(i)->text());
        request.files << module;
        if (QFileInfo::exists(besideCopy(module)))
            existing << QDir::toNativeSeparators(besideCopy(module));
    }
    // One question covers all the copies found, and any answer but Yes ends the whole conversion
    // before a file is written. force is set only after that Yes.
    if (!existing.isEmpty()) {
        if (MsgBox(QStringLiteral("%1 exists already. Replace it?")
                       .arg(existing.join(QStringLiteral(", "))),
                   vb::vbYesNo) != vb::vbYes)
            return;
        request.force = true;
    }
    // A module converts in milliseconds: no job of its own.
    NoProgress progress;
    try {
        // result_ is assigned only when convertModules returns. After a failure the old result,
        // its report lines and rows_ stay together and can still be double-clicked.
        result_ = convertModules(request, progress);
    } catch (const std::exception& e) {
        MsgBox(failureMessage(e), vb::vbInformation);
        return;
    }
    lstReport->clear();
    rows_.clear();
    // Converting the same module again gives the same target path. Without this reset
    // showConverted would take the text for shown already and keep the previous conversion's.
    txtConverted->setProperty("file", QString());
    // Each note adds one list entry and one pair, in the same order. With two notes in the first
    // file and one in the second, rows 0 to 2 are notes and row 3 is the counts line.
    for (size_t f = 0; f < result_.files.size(); ++f)
        for (const ModuleNote& note : result_.files[f].module.notes) {
            lstReport->addItem(moduleReportLine(result_.files[f].source, note));
            rows_.push_back({f, note.convertedLine});
        }
    lstReport->addItem(moduleCountsText(result_));
    rows_.push_back({0, 0});
    if (!result_.files.empty())
        showConverted(0, rows_.size() > 1 ? rows_.front().second : 0);
    lstReport->setCurrentRow(0);
}

// The check for files matters for the counts line: its pair names file 0, which does not exist
// when the result is empty.
void ConvertModuleDialog::lstReport_DblClick(int row) {
    if (row < 0 || size_t(row) >= rows_.size() || result_.files.empty())
        return;
    showConverted(rows_[size_t(row)].first, rows_[size_t(row)].second);
}

// The caller must pass a valid index into result_.files. The line counts from 1; 0 shows the file
// without moving the caret.
void ConvertModuleDialog::showConverted(size_t file, int line) {
    const ConvertedFile& shown = result_.files[file];
    lblConverted->setText(
        QStringLiteral("Converted module: %1").arg(QDir::toNativeSeparators(shown.target)));
    const QString text = shownText(shown.module.text);
    // The text is set only when the file changes, since setPlainText would also reset the caret
    // and the scroll position.
    if (txtConverted->property("file").toString() != shown.target) {
        txtConverted->setPlainText(text);
        txtConverted->setProperty("file", shown.target);
    }
    if (line <= 0)
        return;
    const QTextBlock block = txtConverted->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    txtConverted->setTextCursor(cursor);
    txtConverted->centerCursor();
}

void showConvertModuleDialog(QWidget* owner) {
    // The dialog lives on the stack: the list of modules and the last result end with this call,
    // and the next one starts empty.
    ConvertModuleDialog dialog(owner);
    ShowModal(dialog);
}
