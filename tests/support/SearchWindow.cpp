/*
 * Supplies the stored items and the user's steps for tests of the main window. Libraries go into
 * the database first and the window is reloaded; then the pick functions set the lists, search()
 * runs a query, and select(), names() and itemData() work on the resulting tables. Entries are
 * looked up by text or item data, not by fixed positions, so a test does not depend on the order
 * of a list.
 */
#include "support/SearchWindow.h"

#include "shell/frmAPI.h"
#include "support/SearchLibraries.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

std::vector<TestItem> itemsUsingOthers() {
    return {
        {QStringLiteral("GetWindowRect"),
         QStringLiteral("Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, "
                        "lpRect As WINRECT) As Long"),
         ApiType::Declares, QStringLiteral("user32")},
        {QStringLiteral("WINRECT"),
         QStringLiteral("Type WINRECT\r\n    topLeft As WINPOINT\r\n    bottomRight As "
                        "WINPOINT\r\nEnd Type"),
         ApiType::Types,
         {}},
        {QStringLiteral("WINPOINT"),
         QStringLiteral("Type WINPOINT\r\n    x As Long\r\n    y As Long\r\nEnd Type"),
         ApiType::Types,
         {}},
        {QStringLiteral("WINSIZE"),
         QStringLiteral("Type WINSIZE\r\n    cx As Long\r\n    cy As Long\r\nEnd Type"),
         ApiType::Types,
         {}},
        {QStringLiteral("WM_USER"),
         QStringLiteral("Public Const WM_USER = &H400"),
         ApiType::Constants,
         {}},
        {QStringLiteral("WM_APP_FIRST"),
         QStringLiteral("Public Const WM_APP_FIRST = WM_USER + &H100"),
         ApiType::Constants,
         {}},
        {QStringLiteral("MAX_PATH"),
         QStringLiteral("Public Const MAX_PATH = 260"),
         ApiType::Constants,
         {}},
        {QStringLiteral("GetTickCount"),
         QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long"),
         ApiType::Declares, QStringLiteral("kernel32")},
    };
}

TestItem SearchWindowTest::declare(const QString& name, const QString& dll, const QString& args) {
    // Forwards to the shared builder, so window tests and search tests store declarations of the
    // same form.
    return declareItem(name, dll, args);
}

TestItem SearchWindowTest::constant(const QString& name, const QString& value) {
    return constantItem(name, value);
}

void SearchWindowTest::addTwoLibraries() {
    kernel = addLibrary(QStringLiteral("Kernel"), kernelItems());
    extras = addLibrary(QStringLiteral("Extras"), extrasItems());
    // Comes after both libraries are stored, so one reload covers them both.
    reload();
}

void DeclarationsWindowTest::SetUp() {
    SearchWindowTest::SetUp();
    addTwoLibraries();
    // findText() compares the whole text exactly by default, so this has to match the window's
    // entry letter for letter.
    pick(form->cboLibrary, QStringLiteral("All Libaries"));
    pick(form->cboTypes, ApiType::Declares);
    // The lists' tests compare the statements as stored.
    pick(form->cboCode, codeForText(CodeFor::AsImported));
}

void SearchWindowTest::pick(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    // A failed assertion leaves only this function: the test is marked failed, but its caller
    // carries on with the list's earlier choice.
    ASSERT_GE(index, 0) << text.toStdString();
    form->setListIndex(list, index);
}

void SearchWindowTest::pickData(QComboBox* list, int itemData) {
    // The first entry with this data wins; -1 means that none has it, and the list is then left
    // alone.
    const int index = list->findData(itemData);
    ASSERT_GE(index, 0) << itemData;
    form->setListIndex(list, index);
}

void SearchWindowTest::search(const QString& text) {
    form->txtFind->setText(text);
    clickSearch();
}

void SearchWindowTest::select(ItemTable* list, const std::vector<int>& rows) {
    // Select without Clear adds to the selection, so rows chosen by an earlier call stay selected.
    // Without the Rows flag only the cell in column 0 is selected.
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}

QStringList SearchWindowTest::names(const ItemTable* list) {
    QStringList result;
    for (const QString& line : entries(list))
        result << line.section(QLatin1Char('\t'), 0, 0);
    return result;
}

// Reads the user data of column 0 in row order, so the result lines up with names(). Data that is
// absent or not a number reads as 0.
std::vector<int> SearchWindowTest::itemData(const ItemTable* list) {
    std::vector<int> result;
    result.reserve(size_t(list->count()));
    for (int i = 0; i < list->count(); ++i)
        result.push_back(list->model()->index(i, 0).data(Qt::UserRole).toInt());
    return result;
}
