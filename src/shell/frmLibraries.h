#pragma once

#include "database/Catalog.h"
#include "platform/ui/CommonDialog.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class AppContext;

// The library manager: renames and removals are collected in its lists
// while it is shown; the manage command writes them after Save. Export
// writes one library's statements to a file at once.
class frmLibraries : public QDialog {
    Q_OBJECT
public:
    // Loads the form; its Load runs.
    explicit frmLibraries(AppContext& context, QWidget* owner = nullptr);

    // The Save dialog of Export.
    CommonDialog& commonDialog() { return cdlg; }

    // Lists the libraries, in front of the panel as the design has them.
    void showLibraries(const std::vector<Library>& libraries);

    // The outcome: "SAVE" or "CANCEL"; empty when closed by the close box.
    QString Tag;

    // Events.
    void Form_Load();
    void lstLibraries_Click();
    void txtLib_LostFocus();
    void btnRemoveLibrary_Click();
    void btnExport_Click();
    void btnSave_Click();
    void btnClose_Click();

    static qint64 libId(const QListWidget* list, int index);
    // The selected entry of lstLibraries, or -1.
    int selectedIndex() const;
    // What Save hands back: the libraries that stay, with their names as
    // edited, and the IDs of those to remove.
    std::vector<Library> keptLibraries() const;
    std::vector<qint64> removedLibraries() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // Appends an entry carrying a library ID; raises no event.
    static void addEntry(QListWidget* list, const QString& text, qint64 libId);
    AppContext& context_;

    // Controls, named as in the form design; pic is a control array.
    QWidget* pic[2] = {};
    QLabel* Label1 = nullptr;
    QListWidget* lstLibraries = nullptr;
    QPushButton* btnRemoveLibrary = nullptr;
    QPushButton* btnExport = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtLib = nullptr;
    CommonDialog cdlg;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QListWidget* lstLibrariesDel = nullptr;
};
