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
    return declareItem(name, dll, args);
}

TestItem SearchWindowTest::constant(const QString& name, const QString& value) {
    return constantItem(name, value);
}

void SearchWindowTest::addTwoLibraries() {
    kernel = addLibrary(QStringLiteral("Kernel"), kernelItems());
    extras = addLibrary(QStringLiteral("Extras"), extrasItems());
    reload();
}

void DeclarationsWindowTest::SetUp() {
    SearchWindowTest::SetUp();
    addTwoLibraries();
    pick(page->libraryBox(), QStringLiteral("All Libaries"));
    pick(page->typeBox(), ApiType::Declares);
    // The lists' tests compare the statements as stored.
    pick(page->codeBox(), codeForText(CodeFor::AsImported));
}

void SearchWindowTest::pick(QComboBox* list, const QString& text) {
    ASSERT_TRUE(page->pick(list, text)) << text.toStdString();
}

void SearchWindowTest::pickData(QComboBox* list, int itemData) {
    ASSERT_TRUE(page->pickData(list, itemData)) << itemData;
}

void SearchWindowTest::search(const QString& text) {
    page->setFindText(text);
    clickSearch();
}

void SearchWindowTest::select(ItemTable* list, const std::vector<int>& rows) {
    pages::select(list, rows);
}

QStringList SearchWindowTest::names(const ItemTable* list) {
    return pages::names(list);
}

std::vector<int> SearchWindowTest::itemData(const ItemTable* list) {
    return pages::itemData(list);
}
