#include "database/Import.h"

#include "database/Commands.h"
#include "database/Declarations.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/IniFile.h"
#include "platform/LineReader.h"
#include "platform/Modal.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QDir>
#include <algorithm>
#include <climits>
#include <optional>

namespace {
const QString kInsert =
    QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, "
                   "APITypeID, DLL) VALUES (?, ?, ?, ?, ?)");
const QString kDeleteItems = QStringLiteral(" DELETE FROM APIStatements WHERE LibID =  ?");
const QString kDeleteLibrary = QStringLiteral(" DELETE FROM Libraries WHERE LibID =  ?");

// An import under way, as the window's unload sees it. Imports nest when
// one is started from another's yield.
struct RunningImport {
    int libId = 0;
    bool active = false; // the library is stored but not complete
    bool ended = false;  // the program ended during a yield: stop quietly
    RunningImport* outer = nullptr;
};
RunningImport* gRunning = nullptr;

class Registration {
public:
    explicit Registration(RunningImport& run) : run_(run) {
        run_.outer = gRunning;
        gRunning = &run_;
    }
    ~Registration() { gRunning = run_.outer; }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    RunningImport& run_;
};

void removeLibrary(int libId) {
    gDatabase.Execute(kDeleteItems, {libId});
    gDatabase.Execute(kDeleteLibrary, {libId});
}

class Import {
public:
    Import(frmAPI& form, const QString& path) : form_(form), path_(path), registration_(run_) {}

    void run() {
        if (path_.isEmpty())
            return;
        try {
            if (!storeItems())
                return;
        } catch (const std::exception& e) {
            file_.reset();
            if (run_.ended)
                return;
            MsgBox(FailureText(e), vb::vbOKOnly);
            if (run_.ended)
                return;
        }
        endStep();
    }

private:
    // Steps up to the end of the file; false where the import returns
    // without its end step.
    bool storeItems() {
        title_ = form_.CDlg.FileTitle;
        name_ = InputBox(QStringLiteral("Please enter the name for this Library."),
                         QStringLiteral("Tramsel - File Import"), title_);
        if (run_.ended)
            return false;
        if (name_.isEmpty()) {
            MsgBox(QStringLiteral("Sorry, A name for this library is needed."), vb::vbInformation);
            return false;
        }

        gCancelImport = false;
        SetHourglass(true);
        DoEvents();
        if (run_.ended)
            return false;
        run_.active = true;
        storeLibrary();

        const qint64 length = FileLength(path_);
        qint64 count = 0;
        LineReader& file = file_.emplace(path_);
        if (file.holdsNul())
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("The file '%1' is not a text file: it holds NUL bytes.")
                               .arg(QDir::toNativeSeparators(path_)));
        ShowProgress(1, 100, QStringLiteral("Importing ") + path_);
        if (run_.ended)
            return false;

        dao::Statement insert = gDatabase.Prepare(kInsert);
        DeclarationParser parser;
        const QString ofLength = QStringLiteral(" of %1bytes.  F6 to Cancel.").arg(length);
        while (!file.atEnd()) {
            const QString line = file.readLine();
            // The further lines of a type block are not counted.
            if (!parser.inBlock())
                count += line.size();
            if (!parser.feed(line))
                continue;
            const DeclarationItem& item = parser.item();
            insert.Execute({item.name, item.statement, run_.libId, item.type,
                            item.type == ApiType::Declares ? QVariant(item.dll) : QVariant()});
            ShowProgress(int(std::min<qint64>(count, INT_MAX)), double(length),
                         QStringLiteral("Importing ") + title_ + u':' + QString::number(count) +
                             ofLength);
            if (run_.ended)
                return false;
            if (gCancelImport)
                return true;
        }
        parser.finish();

        run_.active = false;
        file_.reset();
        form_.cboLibrary->addItem(name_, run_.libId);
        return true;
    }

    void storeLibrary() {
        dao::Recordset libraries = gDatabase.OpenTable(QStringLiteral("Libraries"));
        run_.libId = NewLibraryId(libraries);
        libraries.AddNew();
        libraries.SetValue(QStringLiteral("LibID"), run_.libId);
        libraries.SetValue(QStringLiteral("Library"), name_);
        libraries.Update();
        libraries.Close();
    }

    // Removes an unfinished library, then resets the status strip.
    void endStep() {
        if (run_.active) {
            const QString cleaning = QStringLiteral("Cleaning Up");
            ShowProgress(1, 2, cleaning);
            if (run_.ended)
                return;
            removeLibrary(run_.libId);
            ShowProgress(2, 2, cleaning);
            if (run_.ended)
                return;
            run_.active = false;
        }
        ShowProgress(-1);
        if (run_.ended)
            return;
        SetHourglass(false);
        file_.reset();
    }

    frmAPI& form_;
    const QString path_;
    RunningImport run_;
    Registration registration_;
    std::optional<LineReader> file_;
    QString title_;
    QString name_;
};
} // namespace

int NewLibraryId(dao::Recordset& libraries) {
    if (libraries.EOF_())
        return 1;
    libraries.MoveLast();
    const qlonglong last = libraries.Value(QStringLiteral("LibID")).toLongLong();
    if (last >= INT_MAX || last < INT_MIN)
        throw AppError(ErrNo::General,
                       QStringLiteral("No library ID follows the last one, %1.").arg(last));
    return int(last + 1);
}

void ImportLibraryFile(frmAPI& form, const QString& path) {
    Import(form, path).run();
}

void ImportCommand(frmAPI& form) {
    // A failure of the lookup goes to the File-menu trap; from here on
    // failures are passed over.
    const QString vbpath =
        GetPrivateProfileString(QStringLiteral("Visual Basic"), QStringLiteral("vbpath"),
                                QStringLiteral("NotFound"), QStringLiteral("VB.INI"));
    CommonDialog& dialog = form.CDlg;
    dialog.InitDir = vbpath + QStringLiteral("WINAPI");
    dialog.Flags = CommonDialog::cdlOFNHideReadOnly;
    dialog.Filter = QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt");
    dialog.CancelError = true;
    dialog.FilterIndex = 2;
    dialog.DialogTitle = QStringLiteral("Select File to Import.");
    try {
        dialog.ShowOpen();
    } catch (const std::exception&) {
        return; // Cancel: nothing to import
    }
    try {
        ImportLibraryFile(form, dialog.FileName);
    } catch (const std::exception&) {
    }
}

void AbortRunningImport() {
    for (RunningImport* run = gRunning; run; run = run->outer) {
        run->ended = true;
        if (!run->active || run->libId == 0)
            continue;
        run->active = false;
        try {
            removeLibrary(run->libId);
        } catch (const std::exception&) {
        }
    }
}
