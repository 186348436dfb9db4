// The window's searches: the search panel's option lists, and the handlers
// of the search and the found items, which the search controller carries
// out.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/CopyPanel.h"
#include "shell/FoundPanel.h"
#include "shell/SearchController.h"
#include "shell/SearchPanel.h"
#include "shell/frmAPI.h"

#include <QApplication>

namespace {
const QString kNoLibrary = QStringLiteral(
    "Sorry, Can't do a search without any Libabries available.  Please press Ctrl+I to import a "
    "VB Text File as a library and try the search again.  The file \"Win32api.txt\", located at "
    "the VB4\\winapi directory is a good candidate.\r\n"
    "Would you like to start the import process now?");

} // namespace

// The first cboLibrary_Click runs before fillTypes, so on a fresh window no type is chosen and
// fillDlls leaves the DLL list empty and disabled. The cboTypes_Click after fillTypes is the call
// that really fills it, and must stay behind both lists. A failed read of the DLLs is reported in
// cboTypes_Click and loading goes on; any other failure ends the loading here, with the later
// lists unfilled.
void frmAPI::LoadMe() {
    try {
        const Catalog catalog(ctx_.database());
        search_->fillFindIn();
        search_->fillMatch();
        search_->fillLibraries(catalog.libraries(), catalog.changeStamp());
        if (search_->hasLibraries()) {
            search_->chooseFirstLibrary();
            cboLibrary_Click();
        }
        search_->fillTypes(catalog.apiTypes());
        cboTypes_Click();
        copy_->fillViews();
        cboView_Click();
        search_->clearText();
        copy_->disableExport();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmAPI::cboLibrary_Click() {
    cboTypes_Click();
}

void frmAPI::cboTypes_Click() {
    try {
        search_->fillDlls();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmAPI::btnSearch_Click() {
    searchController_->search();
}

void frmAPI::offerImport() {
    if (MsgBox(kNoLibrary, vb::vbInformation | vb::vbYesNo) == vb::vbYes)
        mnF_Click(0);
}

void frmAPI::tellRefusal(const QString& refusal) {
    MsgBox(refusal, vb::vbInformation);
}

void frmAPI::txtFind_Change() {
    searchController_->textEdited();
}

void frmAPI::searchAgain() {
    searchController_->searchAgain();
}

bool frmAPI::searching() const {
    return searchController_->searching();
}

qint64 frmAPI::lastSearchMs() const {
    return searchController_->lastSearchMs();
}

void frmAPI::lstFind_Click() {
    found_->enableForSelection();
}

void frmAPI::lstFind_DblClick() {
    if (found_->addEnabled())
        btnAdd_Click();
}

void frmAPI::btnClearFind_Click() {
    clearFoundItems();
    enableButtons();
}

void frmAPI::clearFoundItems() {
    searchController_->clearFound();
}

// refillLibraries hands back the DLL chosen before, because cboLibrary_Click fills the DLL list
// anew and puts it on its first entry; chooseDll can only restore the choice after that. No value
// means the library list already matched, so the details are left alone as well.
void frmAPI::refreshLibraryList() {
    const std::optional<QString> dll = search_->refillLibraries(Catalog(ctx_.database()));
    if (!dll)
        return;
    // Without libraries there is no DLL to restore: this call just empties and disables the DLL
    // list.
    if (!search_->hasLibraries())
        return cboTypes_Click();
    cboLibrary_Click();
    search_->chooseDll(*dll);
    refreshDetails();
}

void frmAPI::refreshWhenLibrariesChanged() {
    // Not while a command runs, nor under a dialog of this program.
    if (!ctx_.isOpen() || ctx_.importRunning() || QApplication::activeModalWidget())
        return;
    // refillLibraries records the new stamp before it compares the lists, so one change of the
    // catalog is not handled again at the next call.
    try {
        if (search_->catalogChanged(Catalog(ctx_.database())))
            refreshLibraryList();
    } catch (const std::exception&) {
        // The next command says what is wrong with the file.
    }
}
