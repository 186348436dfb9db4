// The copy list, its text view, the clipboard and the module export: texts
// are built from the hits, never cut back out of list entries.

#include "convert/UsedItems.h"
#include "convert/WinApiReference.h"
#include "database/AppContext.h"
#include "database/ExportFile.h"
#include "database/HeaderImport.h"
#include "database/WindowsApi.h"
#include "platform/core/AppError.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "search/CopyText.h"
#include "search/ItemDetails.h"
#include "shell/App.h"
#include "shell/DetailsPane.h"
#include "shell/FileDialogs.h"
#include "shell/Remembered.h"
#include "shell/frmAPI.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <algorithm>
#include <numeric>

namespace {
// The items the moved hits use that the copy list does not hold yet, after
// the moved hits themselves.
void addItemsUsed(frmAPI& form, std::vector<Hit>& moved) {
    QSet<qint64> copied;
    for (const Hit& hit : form.copyModel.hits())
        copied.insert(hit.id);
    for (Hit& used : itemsUsedBy(form.context().database(), moved))
        if (!copied.contains(used.id))
            moved.push_back(std::move(used));
}

// Moves the found list's entries at rows (ascending) to the end of the copy
// list, in that order. In the text view, imported code grows by their
// statements, each after a line break of its own, so that edits stay; any
// other code, or types put first, needs the whole text written again.
void moveToCopyList(frmAPI& form, const std::vector<int>& rows) {
    const bool textView = form.chosenView() == CopyView::Text;
    const bool withUsed = form.chkWithUsed->isChecked();
    const bool appendable = form.chosenCode() == CodeFor::AsImported && !withUsed;
    std::vector<Hit> moved = form.findModel.hitsAt(rows);
    // The copy list reads its statements when it needs them; the text
    // appended here and the items used need them now.
    if (withUsed || (textView && appendable))
        form.findModel.readStatements(moved);
    if (withUsed)
        addItemsUsed(form, moved);
    if (textView && appendable) {
        QString appended;
        for (const Hit& hit : moved)
            appended += QLatin1Char('\n') + textBoxText(hit.statement);
        if (!appended.isEmpty()) {
            QTextCursor end(form.txtCopy->document());
            end.movePosition(QTextCursor::End);
            end.insertText(appended);
        }
    }
    form.copyModel.append(std::move(moved));
    form.findModel.removeRowsAt(rows);
    if (textView && !appendable)
        form.txtCopy->setPlainText(
            textBoxText(form.copyTextFor(form.copyModel.hits(), form.chosenCode())));
}

const QString kLoadingText = QStringLiteral("Loading Text...");
} // namespace

void frmAPI::btnAdd_Click() {
    if (lstFind->caretRow() == -1)
        return;
    try {
        moveToCopyList(*this, lstFind->selectedRows());
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

void frmAPI::BtnAddAll_Click() {
    if (lstFind->caretRow() == -1)
        return;
    try {
        std::vector<int> rows(size_t(lstFind->count()));
        std::iota(rows.begin(), rows.end(), 0);
        moveToCopyList(*this, rows);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

void frmAPI::btnRemove_Click() {
    const std::vector<int> selected = lstCopy->selectedRows();
    if (!selected.empty()) {
        const QSignalBlocker quiet(lstCopy->selectionModel());
        copyModel.removeRowsAt({selected.front()});
        // The list would select the next entry; a removed entry leaves none.
        lstCopy->setCurrentRow(-1);
    }
    enableButtons();
}

void frmAPI::btnClearCopy_Click() {
    {
        const QSignalBlocker quiet(lstCopy->selectionModel());
        copyModel.clear();
    }
    txtCopy->setPlainText(QString());
    enableButtons();
}

void frmAPI::lstCopy_Click() {
    enableButtons();
}

void frmAPI::txtCopy_Change() {
    btnExport->setEnabled(!trimSpaces(txtCopy->toPlainText()).isEmpty());
}

void frmAPI::cboView_Click() {
    try {
        if (chosenView() == CopyView::List) {
            bringCopyViewToFront(false);
        } else {
            setListIndex(lstCopy, -1);
            SetHourglass(true);
            const QString text =
                copyTextFor(copyModel.hits(), chosenCode(), [this](int done, int total) {
                    ShowProgress(done, total, kLoadingText);
                });
            txtCopy->setPlainText(textBoxText(text));
            bringCopyViewToFront(true);
        }
        btnExport->setEnabled(!trimSpaces(txtCopy->toPlainText()).isEmpty());
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    ShowProgress(-1);
    SetHourglass(false);
}

void frmAPI::restoreChosenCode() {
    const int index = cboCode->findData(remembered(Setting::CodeFor).toInt());
    cboCode->setCurrentIndex(std::max(index, 0));
}

void frmAPI::cboCodeChanged() {
    remember(Setting::CodeFor, int(chosenCode()));
    if (textViewInFront())
        cboView_Click();
    // The details show the statement as the new code copies it.
    if (lstCopy->hasFocus() ||
        (!lstFind->selectionModel()->hasSelection() && lstCopy->selectionModel()->hasSelection()))
        showDetailsOf(lstCopy);
    else
        showDetailsOf(lstFind);
}

void frmAPI::showDetailsOf(ItemTable* list) {
    detailsOf_ = list;
    const std::vector<int> selected = list->selectedRows();
    if (selected.empty()) {
        details->clearItem();
        return;
    }
    const int current = list->currentIndex().row();
    const int row = std::find(selected.begin(), selected.end(), current) != selected.end()
                        ? current
                        : selected.front();
    const HitListModel& model = *static_cast<const HitListModel*>(list->model());
    DetailsPane::Shown shown;
    {
        // Read apart: the list reads its rows' statements as it shows them.
        std::vector<Hit> one = model.hitsAt({row});
        model.readStatements(one);
        shown.hit = std::move(one.front());
    }
    shown.code = chosenCode();
    try {
        // The library as it is named now; an item gone says so.
        if (ctx_.isOpen() && !connectionLent_) {
            try {
                const ItemDetails stored = itemDetails(ctx_.database(), {shown.hit}).front();
                shown.line = stored.line;
                if (!stored.library.isEmpty())
                    shown.hit.library = stored.library;
                else
                    shown.gone = true;
            } catch (const AppError& e) {
                if (e.number() != ErrNo::NoCurrentRecord)
                    throw;
                shown.gone = true;
            }
        }
        if (shown.hit.library.compare(windowsApiLibraryName(), Qt::CaseInsensitive) == 0)
            shown.origin = QStringLiteral("from the Windows headers of MinGW-w64");
        else if (shown.line > 0)
            shown.origin = QStringLiteral("line %1 of its file").arg(shown.line);
        shown.copied = copyTextFor({shown.hit}, shown.code, {}, &shown.report);
        while (shown.copied.endsWith(QLatin1Char('\n')) || shown.copied.endsWith(QLatin1Char('\r')))
            shown.copied.chop(1);
    } catch (const std::exception&) {
        // An item the file cannot give still shows as the list holds it.
        if (shown.copied.isEmpty())
            shown.copied = shown.hit.statement;
    }
    details->showItem(shown);
}

void frmAPI::refreshDetails() {
    if (detailsOf_)
        showDetailsOf(detailsOf_);
}

void frmAPI::copyHitsToClipboard(const std::vector<Hit>& hits, const QString* editedText) {
    CodeReport report;
    const QString built = copyTextFor(hits, chosenCode(), {}, &report);
    QGuiApplication::clipboard()->setText(toCrLf(editedText ? *editedText : built));
    showStatus(copiedText(int(hits.size()), chosenCode(), report), 0);
}

void frmAPI::copySelectedHits(ItemTable* list) {
    const std::vector<int> rows = list->selectedRows();
    if (rows.empty())
        return;
    try {
        HitListModel& model = *static_cast<HitListModel*>(list->model());
        std::vector<Hit> hits = model.hitsAt(rows);
        model.readStatements(hits);
        // The hits stay where they are; with the box ticked what they use
        // comes along.
        if (chkWithUsed->isChecked())
            for (Hit& used : itemsUsedBy(ctx_.database(), hits))
                hits.push_back(std::move(used));
        copyHitsToClipboard(hits);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

CopyView frmAPI::chosenView() const {
    return cboView->currentIndex() < 0 ? CopyView::List : CopyView(cboView->currentData().toInt());
}

CodeFor frmAPI::chosenCode() const {
    return cboCode->currentIndex() < 0 ? CodeFor::AsImported
                                       : CodeFor(cboCode->currentData().toInt());
}

QString frmAPI::copyTextFor(const std::vector<Hit>& hits, CodeFor code,
                            const std::function<void(int, int)>& progress,
                            CodeReport* report) const {
    QStringList statements;
    statements.reserve(qsizetype(hits.size()));
    const int total = int(hits.size());
    for (int i = 0; i < total; ++i) {
        statements << hits[size_t(i)].statement;
        if (progress)
            progress(i + 1, total);
    }
    if (chkWithUsed->isChecked())
        statements = typesAndConstantsFirst(statements);
    // The C types of the libraries read from headers make their code exact.
    const QByteArray stored = ctx_.isOpen() ? headerReferences(ctx_.database()) : QByteArray();
    if (stored.isEmpty())
        return codeText(statements, code, report);
    const WinApiReference headers = WinApiReference::parse(stored);
    return codeText(statements, code, report, &headers);
}

void frmAPI::showCodeReport(CodeFor code, const CodeReport& report) {
    if (code == CodeFor::AsImported)
        ShowProgress(-1); // no word of an earlier copy's checks
    else
        showStatus(codeReportText(report), 0);
}

void frmAPI::btnCopy_Click() {
    try {
        const QString edited = txtCopy->toPlainText();
        copyHitsToClipboard(copyModel.hits(), chosenView() == CopyView::List ? nullptr : &edited);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

void frmAPI::btnExport_Click() {
    CodeReport report;
    bool exported = false;
    try {
        setListIndex(lstCopy, -1);
        SetHourglass(true);
        const QString text = copyTextFor(
            copyModel.hits(), chosenCode(),
            [this](int done, int total) { ShowProgress(done, total, kLoadingText); }, &report);
        ShowProgress(-1);
        txtCopy->setPlainText(textBoxText(text));

        // BAS modules first: a name typed without an extension becomes NAME.bas.
        setUpSaveDialog(CDlg, 1, QStringLiteral("Select FileName To Export the text to:"));
        CDlg.FileName = QString();
        CDlg.InitDir = rememberedFolder(FolderUse::Export);
        SetHourglass(false);

        bool chosen = true;
        try {
            CDlg.ShowSave();
        } catch (const std::exception&) {
            // Cancel, or a dialog that failed: no message.
            chosen = false;
        }
        if (chosen) {
            if (CDlg.FileName.isEmpty())
                return;
            SetHourglass(true);
            // Written whole to a temporary file that then replaces the
            // chosen one, so a failure leaves an existing file as it was.
            writeExportFile(ctx_, CDlg.FileName, moduleFileText(text));
            rememberFolder(FolderUse::Export, CDlg.FileName);
            exported = true;
            MsgBox(QStringLiteral("File export successfull."), vb::vbInformation);
        }
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    try {
        ShowProgress(-1);
    } catch (...) {
    }
    if (exported)
        showCodeReport(chosenCode(), report);
    SetHourglass(false);
}
