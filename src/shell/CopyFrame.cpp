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
#include "shell/CopyPanel.h"
#include "shell/DetailsPane.h"
#include "shell/FileDialogs.h"
#include "shell/FoundPanel.h"
#include "shell/Remembered.h"
#include "shell/frmAPI.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <numeric>

// Expects the statements in moved to be read already, as itemsUsedBy searches them. It leaves out
// the moved hits itself; the set here leaves out what the copy list holds. The loop runs over the
// returned vector, so appending to moved does not disturb it.
void frmAPI::addItemsUsed(std::vector<Hit>& moved) {
    QSet<qint64> copied;
    for (const Hit& hit : copy_->model().hits())
        copied.insert(hit.id);
    for (Hit& used : itemsUsedBy(ctx_.database(), moved))
        if (!copied.contains(used.id))
            moved.push_back(std::move(used));
}

void frmAPI::moveToCopyList(const std::vector<int>& rows) {
    const bool textView = chosenView() == CopyView::Text;
    const bool withUsed = found_->withUsed();
    // Plain imported text can be added at the end of the text view. With another code or with used
    // items, the text is built again from the whole list: two hits moved to three copied ones
    // rebuild it from five.
    const bool appendable = chosenCode() == CodeFor::AsImported && !withUsed;
    std::vector<Hit> moved = found_->model().hitsAt(rows);
    // The copy list reads its statements when it needs them; the text
    // appended here and the items used need them now.
    if (withUsed || (textView && appendable))
        found_->model().readStatements(moved);
    // The lists themselves change only at append and removeRowsAt below, so a failure while
    // statements are read or used items are looked up leaves both as they were.
    if (withUsed)
        addItemsUsed(moved);
    if (textView && appendable) {
        QString appended;
        // Each statement brings its own leading break: statements A and B are appended as
        // "\nA\nB".
        for (const Hit& hit : moved)
            appended += QLatin1Char('\n') + textBoxText(hit.statement);
        if (!appended.isEmpty())
            copy_->appendText(appended);
    }
    copy_->model().append(std::move(moved));
    // rows are positions in the found list, so they are removed only after their hits were taken
    // out by hitsAt. Used items that were added have no row here.
    found_->model().removeRowsAt(rows);
    if (textView && !appendable)
        copy_->setText(textBoxText(copyTextFor(copy_->model().hits(), chosenCode())));
}

namespace {
const QString kLoadingText = QStringLiteral("Loading Text...");
} // namespace

void frmAPI::btnAdd_Click() {
    if (found_->caretRow() == -1)
        return;
    try {
        moveToCopyList(found_->selectedRows());
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

void frmAPI::BtnAddAll_Click() {
    if (found_->caretRow() == -1)
        return;
    try {
        // The caret check above only tells whether there is a current row; the rows moved are all
        // of them, 0, 1 and 2 for a count of 3.
        std::vector<int> rows(size_t(found_->count()));
        std::iota(rows.begin(), rows.end(), 0);
        moveToCopyList(rows);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

void frmAPI::btnRemove_Click() {
    copy_->removeSelected();
    enableButtons();
}

void frmAPI::btnClearCopy_Click() {
    copy_->clear();
    enableButtons();
}

void frmAPI::lstCopy_Click() {
    enableButtons();
}

void frmAPI::txtCopy_Change() {
    copy_->enableExport();
}

// Going to the text view builds its text anew from the copied hits, so edits made in the box are
// replaced. The progress and the hourglass are reset after the catch, so that a failure clears
// them too.
void frmAPI::cboView_Click() {
    try {
        if (chosenView() == CopyView::List) {
            bringCopyViewToFront(false);
        } else {
            selectRow(HitList::Copied, -1);
            SetHourglass(true);
            const QString text =
                copyTextFor(copy_->model().hits(), chosenCode(), [this](int done, int total) {
                    ShowProgress(done, total, kLoadingText);
                });
            copy_->setText(textBoxText(text));
            bringCopyViewToFront(true);
        }
        copy_->enableExport();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    ShowProgress(-1);
    SetHourglass(false);
}

void frmAPI::restoreChosenCode() {
    copy_->chooseCode(remembered(Setting::CodeFor).toInt());
}

void frmAPI::cboCodeChanged() {
    // Stored before the text is rebuilt, so the choice is kept even when the rebuild fails and is
    // reported.
    remember(Setting::CodeFor, int(chosenCode()));
    if (textViewInFront())
        cboView_Click();
    // The details show the statement as the new code copies it.
    if (copy_->listHasFocus() || (!found_->hasSelection() && copy_->hasSelection()))
        showDetailsOf(HitList::Copied);
    else
        showDetailsOf(HitList::Found);
}

void frmAPI::showDetailsOf(HitList list) {
    // Noted before the hit is looked up, so that refreshDetails comes back to this list even if it
    // had nothing to show.
    detailsOf_ = list;
    std::optional<Hit> hit = frameOf(list).detailsHit();
    if (!hit) {
        details_->clearItem();
        return;
    }
    DetailsPane::Shown shown;
    shown.hit = std::move(*hit);
    shown.code = chosenCode();
    try {
        // The library as it is named now; an item gone says so.
        if (ctx_.isOpen() && !connectionLent_) {
            try {
                // One hit goes in, so the first entry is its own. An item counts as gone when its
                // library comes back empty or the read fails with NoCurrentRecord; another error
                // goes to the outer catch, which falls back on the statement.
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
        // The library is compared first, so an item of the Windows library shows that origin even
        // when it has a line number.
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
    details_->showItem(shown);
}

void frmAPI::refreshDetails() {
    if (detailsOf_)
        showDetailsOf(*detailsOf_);
}

void frmAPI::copyHitsToClipboard(const std::vector<Hit>& hits, const QString* editedText) {
    CodeReport report;
    // Built even when edited text is given, because the report comes from the hits. The clipboard
    // then gets the edited text, while the status tells the count and checks of the hits behind
    // it.
    const QString built = copyTextFor(hits, chosenCode(), {}, &report);
    QGuiApplication::clipboard()->setText(toCrLf(editedText ? *editedText : built));
    showStatus(copiedText(int(hits.size()), chosenCode(), report), 0);
}

void frmAPI::copySelectedHits(HitList list) {
    if (frameOf(list).selectedRows().empty())
        return;
    try {
        // The hits stay where they are; with the box ticked what they use
        // comes along.
        const CopiedText copied =
            copyText(&ctx_.database(), frameOf(list).selectedHits(), chosenCode(),
                     found_->withUsed() ? WithUsed::Added : WithUsed::No);
        QGuiApplication::clipboard()->setText(toCrLf(copied.text));
        showStatus(copiedText(copied.items, chosenCode(), copied.report), 0);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

CopyView frmAPI::chosenView() const {
    return copy_->chosenView();
}

CodeFor frmAPI::chosenCode() const {
    return copy_->chosenCode();
}

// With the database closed copyText gets a null pointer, so the list can still be turned into
// text. report may be null when the caller has no use for the checks.
QString frmAPI::copyTextFor(const std::vector<Hit>& hits, CodeFor code,
                            const std::function<void(int, int)>& progress,
                            CodeReport* report) const {
    // The copy list already holds what its items use when the box is ticked.
    const CopiedText copied =
        copyText(ctx_.isOpen() ? &ctx_.database() : nullptr, hits, code,
                 found_->withUsed() ? WithUsed::AsHeld : WithUsed::No, progress);
    if (report)
        *report = copied.report;
    return copied.text;
}

void frmAPI::showCodeReport(CodeFor code, const CodeReport& report) {
    if (code == CodeFor::AsImported)
        ShowProgress(-1); // no word of an earlier copy's checks
    else
        showStatus(codeReportText(report), 0);
}

void frmAPI::btnCopy_Click() {
    try {
        // The edited text goes along only from the text view; in the list view the null pointer
        // makes copyHitsToClipboard use the text it builds.
        const QString edited = copy_->text();
        copyHitsToClipboard(copy_->model().hits(),
                            chosenView() == CopyView::List ? nullptr : &edited);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    enableButtons();
}

// Builds the text, asks for a file and writes it, in that order. exported becomes true only once
// the file is written, and it alone decides whether the code report is shown at the end.
void frmAPI::btnExport_Click() {
    CodeReport report;
    bool exported = false;
    try {
        selectRow(HitList::Copied, -1);
        SetHourglass(true);
        const QString text = copyTextFor(
            copy_->model().hits(), chosenCode(),
            [this](int done, int total) { ShowProgress(done, total, kLoadingText); }, &report);
        ShowProgress(-1);
        copy_->setText(textBoxText(text));

        // BAS modules first: a name typed without an extension becomes NAME.bas.
        setUpSaveDialog(CDlg, 1, QStringLiteral("Select FileName To Export the text to:"));
        // CDlg outlives this call, so the name of an earlier use is cleared; an empty name after
        // the dialog then means that none was chosen.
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
            // Leaving here skips the steps at the end, but the progress and the hourglass were
            // reset before the dialog opened and there is no export to report.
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
    // A failure to reset the progress is swallowed, so that the report and the hourglass reset
    // below still run.
    try {
        ShowProgress(-1);
    } catch (...) {
    }
    // Comes after the progress reset, which would otherwise take the report's words off the status
    // again.
    if (exported)
        showCodeReport(chosenCode(), report);
    SetHourglass(false);
}
