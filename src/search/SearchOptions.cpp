/*
 * Fills the drop-down lists of the search form and keeps the DLL list in step with the chosen
 * library and type. LoadMe puts in the fixed entries and reads libraries and types from the
 * database; a click on either of those lists rebuilds the DLL list from both current choices.
 */
#include "database/Schema.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Item data of the entry for all libraries. It must differ from every LibID, or that library would
// be taken for the entry.
constexpr int kAllLibraries = -2;

void addEntry(QComboBox* list, const QString& text, const QVariant& itemData = {}) {
    list->addItem(text, itemData);
}

// Appends every row of a two-column query: column 1 as text, column 0 as
// item data.
void fillFromQuery(QComboBox* list, const QString& sql) {
    dao::Recordset rs = gDatabase.OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly);
    while (!rs.EOF_()) {
        addEntry(list, rs.Field(1).toString(), int(rs.Field(0).toLongLong()));
        rs.MoveNext();
    }
    rs.Close();
}
} // namespace

void frmAPI::LoadMe() {
    try {
        cboSearch->clear();
        addEntry(cboSearch, QStringLiteral("Name"), 7);
        addEntry(cboSearch, QStringLiteral("Full Declare"), 8);
        setListIndex(cboSearch, 0);

        cboMatch->clear();
        addEntry(cboMatch, QStringLiteral("Any Part of Word"), 4);
        addEntry(cboMatch, QStringLiteral("Start of Word"), 5);
        setListIndex(cboMatch, 0);

        cboLibrary->clear();
        fillFromQuery(cboLibrary,
                      QStringLiteral("SELECT LibID, Library  FROM Libraries ORDER BY Library"));
        // Only two or more libraries get the combined entry, put ahead of the sorted names. A
        // single library is selected itself, so its DLLs can be listed.
        if (cboLibrary->count() > 1)
            cboLibrary->insertItem(0, QStringLiteral("All Libaries"), kAllLibraries);
        if (cboLibrary->count() > 0)
            setListIndex(cboLibrary, 0);

        cboTypes->clear();
        fillFromQuery(
            cboTypes,
            QStringLiteral("SELECT APITypeID, APITypeName FROM APITypes ORDER BY APITypeName "));
        setListIndex(cboTypes, 0);

        cboView->clear();
        addEntry(cboView, QStringLiteral(" As List"));
        addEntry(cboView, QStringLiteral(" As Text"));
        setListIndex(cboView, 0);

        txtFind->clear();
        btnExport->setEnabled(false);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void frmAPI::cboLibrary_Click() {
    cboTypes_Click();
}

void frmAPI::cboTypes_Click() {
    try {
        cboDLL->clear();
        // The index test matters: with nothing selected the data is an invalid QVariant, whose
        // toInt() gives 0, and 0 would pass as a library.
        const bool oneLibrary =
            cboLibrary->currentIndex() >= 0 && cboLibrary->currentData().toInt() != kAllLibraries;
        const bool declarations =
            cboTypes->currentIndex() >= 0 && cboTypes->currentData().toInt() == ApiType::Declares;
        if (!oneLibrary || !declarations) {
            cboDLL->setCurrentIndex(-1);
            cboDLL->setEnabled(false);
            return;
        }
        dao::Recordset rs = gDatabase.OpenRecordset(
            QStringLiteral("SELECT DISTINCT DLL FROM APIStatements WHERE APITypeID = 1 AND "
                           "LibID = ? ORDER BY DLL"),
            dao::dbOpenSnapshot, dao::dbForwardOnly, {cboLibrary->currentData().toInt()});
        while (!rs.EOF_()) {
            addEntry(cboDLL, rs.Field(0).toString());
            rs.MoveNext();
        }
        rs.Close();
        // The first entry added became the current one, and an insertion ahead of it moves it to
        // index 1, so index 0 is selected again below.
        if (cboDLL->count() > 1)
            cboDLL->insertItem(0, QStringLiteral("ALL"));
        cboDLL->setEnabled(true);
        if (cboDLL->count() > 0)
            cboDLL->setCurrentIndex(0);
    } catch (const std::exception& e) {
        // The list stays as far as it got, disabled.
        cboDLL->setEnabled(false);
        ReportFailure(e);
    }
}
