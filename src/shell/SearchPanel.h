#pragma once

#include "database/Catalog.h"
#include "database/Schema.h"
#include "search/Search.h"

#include <QGroupBox>
#include <optional>
#include <vector>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SearchRunner;

// The search options: the library, the type, the DLL, how and where to
// match, and the text. The option lists come from the catalog of its
// context's database; a search of the options runs on its runner, whose
// outcomes the window that owns the runner shows. A window with a search of
// its own makes its own panel over its own runner.
class SearchPanel : public QGroupBox {
    Q_OBJECT
public:
    SearchPanel(AppContext& context, SearchRunner& runner, QWidget* parent = nullptr);

    // The option lists, each at its first entry (the library list only
    // when it has one).
    void fillFindIn();
    void fillMatch();
    void fillLibraries(const std::vector<Library>& libraries, qint64 catalogStamp);
    void fillTypes(const std::vector<ApiTypeEntry>& types);
    // cboDLL: the DLLs of the chosen library when declarations are chosen,
    // else empty and disabled. Throws, leaving it disabled, when the
    // catalog cannot be read.
    void fillDlls();
    void disableDlls();
    // The library list as the catalog holds it, the library chosen kept
    // where it still exists. Returns the DLL chosen before, to be chosen
    // again once the list of DLLs is filled; none when nothing changed.
    std::optional<QString> refillLibraries(const Catalog& catalog);
    // Whether the catalog changed since the library list was filled.
    bool catalogChanged(const Catalog& catalog) const;
    void chooseDll(const QString& dll);
    // A library the import added, at the end of the list.
    void addLibrary(const Library& library);
    void clearLibraries();
    bool hasLibraries() const;
    void chooseFirstLibrary();
    void chooseFirstType();

    // The options as chosen now.
    SearchOptions options() const;
    ApiType chosenType() const;
    SearchMatch chosenMatch() const;
    QString text() const;
    // Why the options are not searched; empty when they are.
    QString refusal() const;
    // The entry of cboTypes that names type.
    QString typeName(ApiType type) const;
    // Starts a search of the options on the runner; its number.
    quint64 start(bool countOthers);

    void clearText();
    // Find This takes the focus, its text ready to be typed over or not.
    void focusText(bool selectAll);
    bool isFindBox(const QObject* widget) const;
    void enableSearch();
    // Search, as a click does.
    void pressSearch();
    int buttonWidth() const;
    void setButtonWidth(int width);
    // Tab's order through the frame; the last control.
    QWidget* chainTabOrder();

signals:
    void libraryPicked();
    void typePicked();
    // Match, Find In or DLL picked.
    void optionPicked();
    // The user edited Find This.
    void textEdited();
    void searchClicked();

private:
    AppContext& context_;
    SearchRunner& runner_;
    // The catalog as the option lists last showed it.
    qint64 catalogStamp_ = -1;
    QLabel* API[8] = {};
    QComboBox* cboLibrary_;
    QComboBox* cboMatch_;
    QComboBox* cboTypes_;
    QComboBox* cboDLL_;
    QComboBox* cboSearch_;
    QLineEdit* txtFind_;
    QPushButton* btnSearch_;
};
