#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Strings.h"
#include "search/ListEntries.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
const QString kSearching = QStringLiteral("Searching...");
constexpr double kSteps = 14;

const QString kNoLibrary = QStringLiteral(
    "Sorry, Can't do a search without any Libabries available.  Please press Ctrl+I to import a "
    "VB Text File as a library and try the search again.  The file \"Win32api.txt\", located at "
    "the VB4\\winapi directory is a good candidate.\r\n"
    "Would you like to start the import process now?");

// Reads every row into result lines; on a failure the lines read so far
// still reach the list.
int fillFoundList(TabStopList& list, dao::Recordset& rs) {
    std::vector<QListWidgetItem*> entries;
    int hits = 0;
    try {
        while (!rs.EOF_()) {
            const QString line = rs.Field(1).toString() + QLatin1Char('\t') +
                                 rs.Field(4).toString() + QLatin1Char('\t') +
                                 rs.Field(2).toString();
            entries.push_back(NewEntry(line, int(rs.Field(0).toLongLong())));
            ++hits;
            rs.MoveNext();
        }
    } catch (...) {
        AppendEntries(list, entries);
        throw;
    }
    AppendEntries(list, entries);
    return hits;
}
} // namespace

void frmAPI::btnSearch_Click() {
    if (cboLibrary->count() == 0) {
        if (MsgBox(kNoLibrary, vb::vbInformation | vb::vbYesNo) == vb::vbYes)
            mnF_Click(0);
        return;
    }
    const int apiType = cboTypes->currentData().toInt();
    const bool noText = TrimSpaces(txtFind->text()).isEmpty();
    if (apiType != ApiType::Declares) {
        if (noText) {
            MsgBox(QStringLiteral("Sorry, I need some text to search by!"), vb::vbInformation);
            txtFind->setFocus();
            return;
        }
    } else if (noText && cboDLL->currentText() == QLatin1String("ALL")) {
        MsgBox(QStringLiteral(
                   "Please enter some text to search, or select a DLL from the drop down list!"),
               vb::vbInformation);
        return;
    }

    dao::Recordset rs;
    try {
        SetHourglass(true);
        ShowProgress(1, kSteps, kSearching);
        SearchOptions options;
        options.column = cboSearch->currentData().toInt();
        ShowProgress(3, kSteps, kSearching);
        options.match = cboMatch->currentData().toInt();
        options.text = txtFind->text();
        options.libraryId = cboLibrary->currentData().toInt();
        if (options.libraryId == SearchOption::AllLibraries)
            SetListTabStops(*lstFind, {27, 40});
        else
            SetListTabStops(*lstFind, {80, 100});
        options.apiType = apiType;
        ShowProgress(4, kSteps, kSearching);
        options.dll = cboDLL->currentText();
        const SearchQuery query = BuildSearchQuery(options);
        ShowProgress(6, kSteps, kSearching);

        rs = gDatabase.OpenRecordset(query.sql, dao::dbOpenSnapshot, dao::dbForwardOnly,
                                     query.params);
        ShowProgress(10, kSteps, kSearching);
        {
            const QSignalBlocker blocker(lstFind);
            lstFind->clear();
        }
        const int hits = fillFoundList(*lstFind, rs);
        ShowProgress(14, kSteps, kSearching);
        fra[1]->setTitle(QString::number(hits) + QStringLiteral(" Items &Found."));
        rs.Close();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }

    // Clean-up: each step runs even when an earlier one fails.
    rs = dao::Recordset();
    try {
        enableButtons();
    } catch (...) {
    }
    try {
        ShowProgress(-1);
    } catch (...) {
    }
    SetHourglass(false);
}

void frmAPI::lstFind_Click() {
    btnClearFind->setEnabled(lstFind->count() > 0);
    btnAdd->setEnabled(lstFind->selectionModel()->hasSelection());
}

void frmAPI::lstFind_DblClick() {
    if (btnAdd->isEnabled())
        btnAdd_Click();
}

void frmAPI::btnClearFind_Click() {
    {
        const QSignalBlocker blocker(lstFind);
        lstFind->clear();
    }
    fra[1]->setTitle(QStringLiteral("&Found Items List"));
    enableButtons();
}
