#pragma once

#include "convert/CodeFor64.h"
#include "platform/core/Progress.h"
#include "platform/ui/CommonDialog.h"
#include "search/OptionLists.h"
#include "search/SearchRunner.h"
#include "shell/Worker.h"

#include <QMainWindow>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How a File command hands over to the common ending.
enum class FileTail {
    Full,       // reload the option lists first
    SkipReload, // go on at the cursor reset
};

class QAction;
class QComboBox;
class QKeyEvent;
class QLockFile;
class QMenu;
class QSplitter;
class AppContext;
class CopyPanel;
class DetailsPane;
class FoundPanel;
class HitListFrame;
class ItemTable;
class SearchController;
class SearchPanel;
class StatusPanel;

// The main window, composed of its panels: the search options, the found
// items, the copied items, the details and the status strip. The panels
// keep their controls; the window's handlers, named as in the form design,
// ask the user, call the services and tell the panels what to show: the
// File menu in FileMenu.cpp, the searches in SearchFrames.cpp (the flow of
// a search is the SearchController's), the copied items in CopyFrame.cpp.
class frmAPI : public QMainWindow {
    Q_OBJECT
public:
    explicit frmAPI(AppContext& context);
    ~frmAPI() override;

    AppContext& context() { return ctx_; }
    // Runs the long File commands off the window's thread.
    Worker& worker() { return *worker_; }

    // The Open and Save dialog of the File commands and Export.
    CommonDialog& commonDialog() { return CDlg; }

    // Public methods.
    void enableButtons();
    void LoadMe();

    // Status text and progress bar at position / total; the event loop
    // paints them. Position -1 resets to "Ready..." and an empty bar; position 0 is
    // written back as 1.
    void ShowProgress(int& position, double total = 0, const QString& status = {});
    void ShowProgress(int&& position, double total = 0, const QString& status = {});

    // Events of the window.
    void Form_Load();
    void Form_Resize();
    void Form_KeyDown(int keyCode, int shift);
    void Form_Unload();

    // Menus.
    // 0 to 6 as the File menu's entries; 7 adds the Windows API library.
    void mnF_Click(int index);
    void mnH_Click(int index);

    // The File commands.
    void ImportCommand();
    // Asks for the library's name (offering the file dialog's FileTitle),
    // then imports the file on the worker, which removes the library again
    // unless the end of the file is reached. Reports its own failures when
    // the import is over.
    void ImportLibraryFile(const QString& path);
    // The File menu's import of a file chosen already (the command line's
    // file, a file dropped on the window): no Open dialog, the rest as
    // usual. A missing file is said so. While the worker is busy the file
    // waits its turn.
    void importFile(const QString& path);
    FileTail ManageLibrariesCommand();
    void RepairCommand();
    void AddWindowsApiCommand();
    void ImportHeaderCommand();
    void CompactCommand();

    // Search options.
    void cboLibrary_Click();
    void cboTypes_Click();

    // Search and found list. A search runs on the search runner's thread;
    // its hits land in the found list when they arrive.
    void btnSearch_Click();
    // A user's edit of txtFind: a search of the text, at once while searches
    // keep within a frame, else after a pause that each further edit restarts.
    void txtFind_Change();
    // A search of the options as they are now, for typing and for a pick of
    // another option: never a dialog; options the window would refuse (or a
    // running command) leave the list empty instead.
    void searchAgain();
    // Whether a search started by btnSearch_Click or by typing has not yet
    // ended, a pending pause of typing included.
    bool searching() const;
    // Milliseconds from the start of the last search to its painted list;
    // -1 before the first.
    qint64 lastSearchMs() const;
    void lstFind_Click();
    void lstFind_DblClick();
    void btnClearFind_Click();

    // Copy list and views.
    void btnAdd_Click();
    void BtnAddAll_Click();
    void btnRemove_Click();
    void btnClearCopy_Click();
    void lstCopy_Click();
    void txtCopy_Change();
    void cboView_Click();
    // A pick in cboCode: remembered for the next run, and shown at once in
    // the text view.
    void cboCodeChanged();

    // The code chosen in cboCode.
    CodeFor chosenCode() const;
    // The view chosen in cboView.
    CopyView chosenView() const;
    // The text handed on from the hits, written in the code; with
    // chkWithUsed checked, types first, then constants, then the rest.
    // progress, when given, is called after each hit with the count done
    // so far and the total.
    // report, when given, learns how the declarations were typed.
    QString copyTextFor(const std::vector<Hit>& hits, CodeFor code,
                        const std::function<void(int done, int total)>& progress = {},
                        CodeReport* report = nullptr) const;
    // After Copy and Export: what the reference checked and what the names guessed.
    void showCodeReport(CodeFor code, const CodeReport& report);

    // Clipboard and module export.
    void btnCopy_Click();
    void btnExport_Click();

    // Sets a list's selection from code; like a pick by the user, it raises
    // the list's Click.
    void setListIndex(QComboBox* list, int index);
    void setListIndex(ItemTable* list, int index);

    // The progress bar's width in twips, and the trough's.
    float percentWidthTwips() const;
    void setPercentWidthTwips(float width);
    int pic1WidthTwips() const;

    // Empties the found list, its caption back to the list's name.
    void clearFoundItems();
    // The library list as the database holds it, the library and DLL
    // chosen kept where they still exist; the other options stay.
    void refreshLibraryList();
    // Refreshes the library list when another program changed the file.
    void refreshWhenLibrariesChanged();

    // Whether the copy text is the view in front.
    bool textViewInFront() const;
    void bringCopyViewToFront(bool text);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The two lists of hits.
    enum class HitList { Found, Copied };
    HitListFrame& frameOf(HitList list);

    // The panels, in the window's layout, and Tab's order through them.
    void createControls();
    void arrangeWindow(QWidget* client);
    void createMenus();
    void restoreChosenCode();
    void connectEvents();
    // Places the window where it was, offset from other windows open.
    void placeWindow();
    // The status text and the share done, for the screen and screen readers.
    void showStatus(const QString& text, int percent);
    bool handleAccessKeyOfMenu(QKeyEvent* key);
    // Runs work on the worker; then, on the window's thread, then (given
    // the job's failure, which it may throw) and the File menu's common
    // ending. Commands are refused with busyText meanwhile; a Window job
    // has the controls disabled, as the window's connection is the job's.
    void startJob(Worker::Connection connection, const QString& busyText, Worker::Work work,
                  std::function<void(std::exception_ptr)> then);
    // The File menu's common ending; after an import a failing step is skipped.
    void fileTail(bool reload, bool ignoreFailures);
    void startQueuedImport();
    SearchRunner& searchRunner() { return *searchRunner_; }
    // Search or Enter without a library: offers the import.
    void offerImport();
    // Search or Enter on options not searched: says why.
    void tellRefusal(const QString& refusal);
    // Makes the row of the list current, raising its Click (-1: none).
    void selectRow(HitList list, int row);
    // Shows the selected item of the list in the details pane.
    void showDetailsOf(HitList list);
    // Moves the found list's entries at rows (ascending) to the end of the
    // copy list, in that order. In the text view, imported code grows by
    // their statements, each after a line break of its own, so that edits
    // stay; any other code, or types put first, needs the whole text
    // written again.
    void moveToCopyList(const std::vector<int>& rows);
    // The items the moved hits use that the copy list does not hold yet,
    // after the moved hits themselves.
    void addItemsUsed(std::vector<Hit>& moved);
    // Copies the hits selected in the list, in the chosen code.
    void copySelectedHits(HitList list);
    // Copies hits to the clipboard in the chosen code and says so.
    void copyHitsToClipboard(const std::vector<Hit>& hits, const QString* editedText = nullptr);
    // The details pane again, after a File command changed the file.
    void refreshDetails();

    AppContext& ctx_;
    CommonDialog CDlg;
    // Searches on a thread of their own; the search panel starts them, the
    // controller shows their hits in the found items.
    std::unique_ptr<SearchRunner> searchRunner_;
    SearchPanel* search_ = nullptr;
    FoundPanel* found_ = nullptr;
    SearchController* searchController_ = nullptr;
    CopyPanel* copy_ = nullptr;
    // The item selected last in either list: as imported, and as the chosen
    // code will copy it.
    DetailsPane* details_ = nullptr;
    StatusPanel* status_ = nullptr;
    // Between the found items, the copied items and the details pane.
    QSplitter* splitter_ = nullptr;
    QMenu* mnMain[5] = {};
    QAction* mnF[7] = {};
    QAction* mnAddWindowsApi = nullptr;
    QAction* mnImportHeader = nullptr;
    QAction* mnConvertModule = nullptr;
    QAction* mnH[4] = {};

    bool unloading_ = false;
    // The file importFile hands to the import command instead of the dialog.
    QString chosenImportFile_;
    // Files that wait for the running job to end.
    QStringList queuedFiles_;
    QString busyText_;
    // The common ending of the File command whose job runs.
    std::function<void()> afterJob_;
    // The window was closed while a job ran: it closes when the job is over.
    bool closeWhenIdle_ = false;
    // A compact or repair has the window's connection: nothing here reads it.
    bool connectionLent_ = false;
    // The list whose selected item the details pane shows.
    std::optional<HitList> detailsOf_;
    // The place among the program's open windows, held while this one is open.
    std::unique_ptr<QLockFile> windowSlot_;
    std::unique_ptr<Worker> worker_;
};
