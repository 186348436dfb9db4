#pragma once

// The main window with a small stored data set, and the steps a user takes
// to search and collect.

#include "search/OptionLists.h"
#include "support/Fixtures.h"

#include <QStringList>
#include <vector>

class QComboBox;
class ItemTable;

// A library whose declaration GetWindowRect uses the type WINRECT, which uses
// WINPOINT; whose constant WM_APP_FIRST is built from WM_USER; and items that
// nothing uses (WINSIZE, MAX_PATH, GetTickCount).
std::vector<TestItem> itemsUsingOthers();

class SearchWindowTest : public MainWindowTest {
protected:
    // A declaration as the import stores it.
    static TestItem declare(const QString& name, const QString& dll,
                            const QString& args = QStringLiteral("()"));
    static TestItem constant(const QString& name, const QString& value);

    // Two libraries: "Kernel" (declarations of kernel32 and user32, constants,
    // a type) and "Extras" (items whose text holds quotes and wildcards).
    void addTwoLibraries();

    // Picks an entry by its text or item data, raising its Click.
    void pick(QComboBox* list, const QString& text);
    void pickData(QComboBox* list, int itemData);
    void pick(QComboBox* list, ApiType type) { pickData(list, apiTypeId(type)); }
    void pick(QComboBox* list, SearchColumn column) { pickData(list, int(column)); }
    void pick(QComboBox* list, SearchMatch match) { pickData(list, int(match)); }

    // Types the text, presses Search and waits for the hits.
    void search(const QString& text);

    // Selects rows of a list as Ctrl+clicks do.
    void select(ItemTable* list, const std::vector<int>& rows);

    static QStringList names(const ItemTable* list);
    static std::vector<int> itemData(const ItemTable* list);

    int kernel = 0;
    int extras = 0;
};

// The two libraries, with All Libaries and the declarations picked: where the
// found and copy lists' tests start.
class DeclarationsWindowTest : public SearchWindowTest {
protected:
    void SetUp() override;
};
