#pragma once

// The windows as a test or a benchmark sees them: the one place that knows
// the controls' names. A page finds each control by its name in the form
// and offers the steps a user takes (pick, type, press, read a list), so
// that tests say what they do, not how the form is put together.

#include "platform/ui/CommonDialog.h"
#include "platform/ui/ItemTable.h"
#include "platform/ui/StatusWidgets.h"
#include "shell/ConvertModuleDialog.h"
#include "shell/DetailsPane.h"
#include "shell/HitListModel.h"
#include "shell/frmAPI.h"
#include "shell/frmAbout.h"
#include "shell/frmLibraries.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <type_traits>
#include <vector>

namespace pages {
// The control of the form named name; null when it has none.
template <typename Control> Control* control(const QObject& form, const QString& name) {
    return form.findChild<Control*>(name);
}

// The entries of a list as shown.
inline QStringList entries(const QComboBox* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->itemText(i);
    return result;
}

inline QStringList entries(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// The result lines of a list of hits: name, library and statement.
inline QStringList entries(const ItemTable* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->model()->index(i, 0).data(HitListModel::ResultLineRole).toString();
    return result;
}

// The names of a list of hits.
inline QStringList names(const ItemTable* list) {
    QStringList result;
    for (const QString& line : entries(list))
        result << line.section(QLatin1Char('\t'), 0, 0);
    return result;
}

// The item data of a list of hits' entries.
inline std::vector<int> itemData(const ItemTable* list) {
    std::vector<int> result;
    result.reserve(size_t(list->count()));
    for (int i = 0; i < list->count(); ++i)
        result.push_back(list->model()->index(i, 0).data(Qt::UserRole).toInt());
    return result;
}

// Selects rows of a list as Ctrl+clicks do.
inline void select(ItemTable* list, const std::vector<int>& rows) {
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}
} // namespace pages

// The main window.
class MainWindowPage {
public:
    explicit MainWindowPage(frmAPI& form) : form_(form) {}

    frmAPI& form() const { return form_; }

    // The search options.
    QGroupBox* searchFrame() const { return find<QGroupBox>(QStringLiteral("fra(0)")); }
    QComboBox* libraryBox() const { return find<QComboBox>(QStringLiteral("cboLibrary")); }
    QComboBox* matchBox() const { return find<QComboBox>(QStringLiteral("cboMatch")); }
    QComboBox* typeBox() const { return find<QComboBox>(QStringLiteral("cboTypes")); }
    QComboBox* dllBox() const { return find<QComboBox>(QStringLiteral("cboDLL")); }
    QComboBox* findInBox() const { return find<QComboBox>(QStringLiteral("cboSearch")); }
    QLineEdit* findBox() const { return find<QLineEdit>(QStringLiteral("txtFind")); }
    QPushButton* searchButton() const { return find<QPushButton>(QStringLiteral("btnSearch")); }

    // The found items.
    QGroupBox* foundFrame() const { return find<QGroupBox>(QStringLiteral("fra(1)")); }
    ItemTable* foundList() const { return find<ItemTable>(QStringLiteral("lstFind")); }
    HitListModel& foundHits() const { return *static_cast<HitListModel*>(foundList()->model()); }
    QPushButton* clearFoundButton() const {
        return find<QPushButton>(QStringLiteral("btnClearFind"));
    }
    QPushButton* addButton() const { return find<QPushButton>(QStringLiteral("btnAdd")); }
    QPushButton* addAllButton() const { return find<QPushButton>(QStringLiteral("BtnAddAll")); }
    QCheckBox* withUsedBox() const { return find<QCheckBox>(QStringLiteral("chkWithUsed")); }

    // The copied items, as a list or as text.
    QGroupBox* copyFrame() const { return find<QGroupBox>(QStringLiteral("fra(2)")); }
    ItemTable* copyList() const { return find<ItemTable>(QStringLiteral("lstCopy")); }
    HitListModel& copiedHits() const { return *static_cast<HitListModel*>(copyList()->model()); }
    QPlainTextEdit* copyTextView() const { return find<QPlainTextEdit>(QStringLiteral("txtCopy")); }
    QPushButton* removeButton() const { return find<QPushButton>(QStringLiteral("btnRemove")); }
    QPushButton* clearCopyButton() const {
        return find<QPushButton>(QStringLiteral("btnClearCopy"));
    }
    QPushButton* copyButton() const { return find<QPushButton>(QStringLiteral("btnCopy")); }
    QPushButton* exportButton() const { return find<QPushButton>(QStringLiteral("btnExport")); }
    QLabel* viewLabel() const { return find<QLabel>(QStringLiteral("lblView")); }
    QComboBox* viewBox() const { return find<QComboBox>(QStringLiteral("cboView")); }
    QLabel* codeLabel() const { return find<QLabel>(QStringLiteral("lblCode")); }
    QComboBox* codeBox() const { return find<QComboBox>(QStringLiteral("cboCode")); }

    // The details of the item selected last, and the splitter they share
    // with the lists.
    DetailsPane* detailsPane() const { return find<DetailsPane>(QStringLiteral("details")); }
    QSplitter* splitter() const { return find<QSplitter>(QStringLiteral("splitter")); }

    // The status strip.
    QWidget* statusStrip() const { return find<QWidget>(QStringLiteral("picStatus")); }
    ElidedLabel* statusLabel() const { return find<ElidedLabel>(QStringLiteral("lblStatus")); }
    ProgressTrough* progressTrough() const { return find<ProgressTrough>(QStringLiteral("pic1")); }
    QLabel* progressBar() const { return find<QLabel>(QStringLiteral("lblPercent")); }

    // The menus: the File menu's entries by their index, separators included.
    QMenu* fileMenu() const { return find<QMenu>(QStringLiteral("mnMain(0)")); }
    QMenu* helpMenu() const { return find<QMenu>(QStringLiteral("mnMain(4)")); }
    QAction* fileCommand(int index) const {
        return find<QAction>(QStringLiteral("mnF(%1)").arg(index));
    }
    QAction* helpCommand(int index) const {
        return find<QAction>(QStringLiteral("mnH(%1)").arg(index));
    }
    QAction* addWindowsApiCommand() const {
        return find<QAction>(QStringLiteral("mnAddWindowsApi"));
    }
    QAction* importHeaderCommand() const { return find<QAction>(QStringLiteral("mnImportHeader")); }
    QAction* convertModuleCommand() const {
        return find<QAction>(QStringLiteral("mnConvertModule"));
    }

    // The Open and Save dialog the File commands and Export ask.
    CommonDialog& fileDialog() const { return form_.commonDialog(); }

    // Steps.
    // Picks the entry of the text or item data, raising its Click as a
    // user's pick does; false when there is none. (A pick by index is the
    // form's setListIndex.)
    bool pick(QComboBox* list, const QString& text) const {
        const int index = list->findText(text);
        if (index >= 0)
            form_.setListIndex(list, index);
        return index >= 0;
    }
    bool pickData(QComboBox* list, const QVariant& data) const {
        const int index = list->findData(data);
        if (index >= 0)
            form_.setListIndex(list, index);
        return index >= 0;
    }
    // Puts the text in Find This, as code does: no search while typing.
    void setFindText(const QString& text) const { findBox()->setText(text); }
    QStringList found() const { return pages::entries(foundList()); }
    QStringList foundNames() const { return pages::names(foundList()); }
    QStringList copiedNames() const { return pages::names(copyList()); }
    QString status() const { return statusLabel()->text(); }

private:
    // Controls within the window's client area, not in a dialog it owns;
    // menus and their commands on the window.
    template <typename Control> Control* find(const QString& name) const {
        if constexpr (std::is_base_of_v<QWidget, Control> && !std::is_same_v<QMenu, Control>)
            return pages::control<Control>(*form_.centralWidget(), name);
        else
            return pages::control<Control>(form_, name);
    }

    frmAPI& form_;
};

// A search of its own beside the main window: a search panel and a found
// panel under one widget, as a second search window would hold them.
class SearchPanelsPage {
public:
    explicit SearchPanelsPage(QWidget& window) : window_(window) {}

    QComboBox* libraryBox() const { return find<QComboBox>(QStringLiteral("cboLibrary")); }
    QComboBox* typeBox() const { return find<QComboBox>(QStringLiteral("cboTypes")); }
    QLineEdit* findBox() const { return find<QLineEdit>(QStringLiteral("txtFind")); }
    QPushButton* searchButton() const { return find<QPushButton>(QStringLiteral("btnSearch")); }
    ItemTable* foundList() const { return find<ItemTable>(QStringLiteral("lstFind")); }

    QStringList foundNames() const { return pages::names(foundList()); }

private:
    template <typename Control> Control* find(const QString& name) const {
        return pages::control<Control>(window_, name);
    }

    QWidget& window_;
};

// The library manager.
class LibrariesPage {
public:
    explicit LibrariesPage(frmLibraries& form) : form_(form) {}

    frmLibraries& form() const { return form_; }

    // The panel behind the controls.
    QWidget* panel() const { return find<QWidget>(QStringLiteral("pic(1)")); }
    QLabel* librariesLabel() const { return find<QLabel>(QStringLiteral("Label1")); }
    QListWidget* libraryList() const { return find<QListWidget>(QStringLiteral("lstLibraries")); }
    QPushButton* removeButton() const {
        return find<QPushButton>(QStringLiteral("btnRemoveLibrary"));
    }
    QPushButton* exportButton() const { return find<QPushButton>(QStringLiteral("btnExport")); }
    QLabel* nameLabel() const { return find<QLabel>(QStringLiteral("Label2")); }
    QLineEdit* nameBox() const { return find<QLineEdit>(QStringLiteral("txtLib")); }
    QPushButton* saveButton() const { return find<QPushButton>(QStringLiteral("btnSave")); }
    QPushButton* cancelButton() const { return find<QPushButton>(QStringLiteral("btnClose")); }
    // The libraries to remove at Save; hidden.
    QListWidget* removedList() const {
        return find<QListWidget>(QStringLiteral("lstLibrariesDel"));
    }
    CommonDialog& fileDialog() const { return form_.commonDialog(); }

    QStringList libraries() const { return pages::entries(libraryList()); }
    QStringList removed() const { return pages::entries(removedList()); }

private:
    template <typename Control> Control* find(const QString& name) const {
        return pages::control<Control>(form_, name);
    }

    frmLibraries& form_;
};

// The About box.
class AboutPage {
public:
    explicit AboutPage(frmAbout& form) : form_(form) {}

    frmAbout& form() const { return form_; }

    QLabel* picture() const { return pages::control<QLabel>(form_, QStringLiteral("Image1")); }
    // The label that shows the text.
    QLabel* textLabel() const { return pages::control<QLabel>(form_, QStringLiteral("Label1")); }
    QPushButton* okButton() const {
        return pages::control<QPushButton>(form_, QStringLiteral("Command1"));
    }

private:
    frmAbout& form_;
};

// File > Convert Module to 64-bit...
class ConvertModulePage {
public:
    explicit ConvertModulePage(ConvertModuleDialog& dialog) : dialog_(dialog) {}

    ConvertModuleDialog& dialog() const { return dialog_; }

    QListWidget* moduleList() const { return find<QListWidget>(QStringLiteral("lstModules")); }
    QComboBox* codeBox() const { return find<QComboBox>(QStringLiteral("cboCode")); }
    QListWidget* reportList() const { return find<QListWidget>(QStringLiteral("lstReport")); }
    QLabel* convertedLabel() const { return find<QLabel>(QStringLiteral("lblConverted")); }
    QPlainTextEdit* convertedView() const {
        return find<QPlainTextEdit>(QStringLiteral("txtConverted"));
    }

private:
    template <typename Control> Control* find(const QString& name) const {
        return pages::control<Control>(dialog_, name);
    }

    ConvertModuleDialog& dialog_;
};
