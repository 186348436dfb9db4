// The module files of a conversion: read, converted and written as copies.

#include "convert/ModuleConversion.h"

#include "platform/core/AppError.h"
#include "platform/core/Progress.h"
#include "platform/core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
// Compared with the whole output string. When it matches, convertModules leaves every target empty
// and hands the converted bytes back in the result for the caller to print.
const QString kStandardOutput = QStringLiteral("-");
// A module file is small; a larger one is no VBA module.
constexpr qint64 kMaxModuleBytes = qint64{64} * 1024 * 1024;

// Judges by the name alone, in any letter case: "Module1.BAS" passes. What the file holds is
// checked later, in readModule.
bool isModuleFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("bas") || suffix == QLatin1String("cls") ||
           suffix == QLatin1String("frm");
}

[[noreturn]] void fail(const QString& message) {
    throw AppError(ErrNo::FileIo, message);
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The modules to convert: the files named, and the modules of the folders named.
QStringList modulesOf(const QStringList& files) {
    // Keeps the order given and does not drop duplicates. A module reached twice, by its name and
    // through its folder, is stopped in convertModules, where both would get the same target.
    QStringList modules;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Asked before the suffix, so a folder called "old.bas" is still searched as a folder.
        if (info.isDir()) {
            // Takes only files directly in the folder, not those in subfolders. Sorting by name
            // keeps the order of conversion and report the same from run to run.
            const QStringList found = QDir(file).entryList(
                {QStringLiteral("*.bas"), QStringLiteral("*.cls"), QStringLiteral("*.frm")},
                QDir::Files, QDir::Name | QDir::IgnoreCase);
            if (found.isEmpty())
                fail(QStringLiteral("The folder '%1' holds no module (.bas, .cls or .frm).")
                         .arg(shown(file)));
            for (const QString& name : found)
                modules << QDir(file).filePath(name);
        } else if (!info.exists()) {
            fail(QStringLiteral("The file '%1' does not exist.").arg(shown(file)));
        } else if (!isModuleFile(file)) {
            fail(QStringLiteral("'%1' is no module: a .bas, .cls or .frm file is.")
                     .arg(shown(file)));
        } else {
            modules << file;
        }
    }
    return modules;
}

QByteArray readModule(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not open '%1': %2").arg(shown(path), file.errorString()));
    // Checked before readAll, so an oversized file is refused without being loaded into memory.
    if (file.size() > kMaxModuleBytes)
        fail(QStringLiteral("'%1' is larger than a module (64 MiB).").arg(shown(path)));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got and gives no sign of failure itself. Without this check a
    // module cut short by a read error would be converted as if complete.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Could not read '%1': %2").arg(shown(path), file.errorString()));
    // Also turns away UTF-16 text, where each ASCII letter carries a zero byte; decodeModule knows
    // only UTF-8 and Windows-1252.
    if (bytes.contains('\0'))
        fail(QStringLiteral("'%1' holds NUL bytes: it is no module text.").arg(shown(path)));
    return bytes;
}

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath follows links, but it is empty for a path that does not exist, so two
    // missing files would look equal. It is used only when both exist; otherwise the cleaned
    // absolute paths are compared.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}
} // namespace

QString besideCopy(const QString& module) {
    const QFileInfo info(module);
    // completeBaseName cuts only the last suffix: "a.b.bas" becomes "a.b-64.bas".
    const QString name = info.completeBaseName() + QStringLiteral("-64.") + info.suffix();
    // A bare name has the path "."; returning the name alone gives "Module1-64.bas" rather than
    // "./Module1-64.bas".
    return info.path() == QLatin1String(".") ? name : info.dir().filePath(name);
}

ModuleText decodeModule(const QByteArray& bytes) {
    ModuleText module;
    module.utf8 = isValidUtf8(bytes);
    if (module.utf8) {
        // The mark is taken off so that the first line starts with its real text, and remembered
        // so that encodeModule can put it back.
        module.bom = bytes.startsWith("\xEF\xBB\xBF");
        module.text = QString::fromUtf8(module.bom ? bytes.mid(3) : bytes);
        return module;
    }
    module.text.reserve(bytes.size());
    // char may be signed: byte 0xE9 would then be -23, and the cast makes it 233 before the
    // lookup. Each byte gives one character.
    for (const char byte : bytes)
        module.text += cp1252::decode(static_cast<unsigned char>(byte));
    return module;
}

// Only the utf8 and bom flags of original are used; the text to write is the second argument.
QByteArray encodeModule(const ModuleText& original, const QString& text) {
    if (original.utf8)
        return (original.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // Every character came from a byte or is one the rules wrote.
        const auto byte = cp1252::encode(c);
        bytes.append(byte ? char(*byte) : '?');
    }
    return bytes;
}

int ModuleConversionResult::changes() const {
    int count = 0;
    for (const ConvertedFile& file : files)
        count += file.module.changes();
    return count;
}

int ModuleConversionResult::questions() const {
    int count = 0;
    for (const ConvertedFile& file : files)
        count += file.module.questions();
    return count;
}

// Works in three passes: settle all targets, convert everything in memory, then write. A refusal
// or failure in the first two passes leaves the disk untouched, so new checks belong before the
// writing loop.
ModuleConversionResult convertModules(const ModuleConversionRequest& request, Progress& progress) {
    const QStringList modules = modulesOf(request.files);
    const bool toStream = request.output == kStandardOutput;
    const QFileInfo output(request.output);
    // A missing "out" with one module file named is taken as a file; "out/", two modules, or a
    // folder as first input make it a folder. value(0) gives an empty string when no files were
    // named, where indexing would be out of range.
    const bool toFolder =
        !request.output.isEmpty() && !toStream &&
        (output.isDir() || modules.size() > 1 || QFileInfo(request.files.value(0)).isDir() ||
         request.output.endsWith(QLatin1Char('/')) || request.output.endsWith(QLatin1Char('\\')));
    if ((toStream || (!request.output.isEmpty() && !toFolder)) && modules.size() != 1)
        fail(
            QStringLiteral("One output file takes one module; %1 were given.").arg(modules.size()));
    if (toFolder && output.exists() && !output.isDir())
        fail(QStringLiteral("'%1' is a file: several modules go to a folder.")
                 .arg(shown(request.output)));

    // Every target known and allowed before anything is written.
    ModuleConversionResult result;
    // Catches modules that share a name: "a/Module1.bas" and "b/Module1.bas" both go to
    // "out/Module1.bas", and the second would replace the first.
    QSet<QString> targets;
    for (const QString& module : modules) {
        ConvertedFile file;
        file.source = module;
        if (!toStream)
            file.target = request.output.isEmpty() ? besideCopy(module)
                          : toFolder ? QDir(request.output).filePath(QFileInfo(module).fileName())
                                     : request.output;
        if (!file.target.isEmpty()) {
            // Compares with all the modules, not just this one: given A.bas and A-64.bas, the copy
            // of the first would land on the second. Force does not lift this.
            for (const QString& original : modules)
                if (sameFile(original, file.target))
                    fail(QStringLiteral("'%1' is a module being converted: the original is "
                                        "never written.")
                             .arg(shown(file.target)));
            const QString clean = QDir::cleanPath(QFileInfo(file.target).absoluteFilePath());
            if (targets.contains(clean))
                fail(QStringLiteral("Two modules would be written to '%1'.")
                         .arg(shown(file.target)));
            targets.insert(clean);
            if (QFileInfo::exists(file.target) && !request.force)
                fail(QStringLiteral("'%1' exists already; --force replaces it.")
                         .arg(shown(file.target)));
        }
        result.files.push_back(std::move(file));
    }

    // Each module counts twice, once converted and once written: 3 modules make 6 steps.
    const qint64 total = qint64(result.files.size()) * 2;
    qint64 done = 0;
    for (ConvertedFile& file : result.files) {
        const ModuleText read = decodeModule(readModule(file.source));
        file.module = convertModule(read.text, request.code, request.headers);
        file.bytes = encodeModule(read, file.module.text);
        progress.report(++done, total,
                        QStringLiteral("Converting %1").arg(QFileInfo(file.source).fileName()));
        // Nothing is on disk yet, so an empty result is the whole truth. The writing loop does not
        // ask again, so a cancel cannot stop it halfway.
        if (progress.cancelled())
            return {};
    }
    // Left until all modules are converted, so a failed or cancelled run leaves no empty folder
    // behind.
    if (toFolder)
        QDir().mkpath(request.output);
    for (ConvertedFile& file : result.files) {
        if (!file.target.isEmpty()) {
            writeFileAtomically(file.target, file.bytes);
            // A form's binary part goes with it.
            const QFileInfo source(file.source);
            // Form1.frm names its Form1.frx in its own text. Copies in a folder keep their names,
            // so the pair still matches there.
            const QString frx =
                source.dir().filePath(source.completeBaseName() + QStringLiteral(".frx"));
            if (toFolder &&
                source.suffix().compare(QLatin1String("frm"), Qt::CaseInsensitive) == 0 &&
                QFileInfo::exists(frx)) {
                const QString copy = QDir(request.output).filePath(QFileInfo(frx).fileName());
                // If both paths lead to one file, through a link for example, the remove below
                // would delete the source itself.
                if (!sameFile(frx, copy)) {
                    // QFile::copy does not overwrite, so an older copy has to go first.
                    QFile::remove(copy);
                    if (!QFile::copy(frx, copy))
                        fail(QStringLiteral("Could not copy '%1' to '%2'.")
                                 .arg(shown(frx), shown(copy)));
                }
            }
        }
        progress.report(++done, total,
                        QStringLiteral("Writing %1").arg(QFileInfo(file.target).fileName()));
    }
    return result;
}

// Uses the line in the module as read, which fits the source path that moduleReportLines passes. A
// question reads like "Module1.bas:12: to check: what (why)".
QString moduleReportLine(const QString& file, const ModuleNote& note) {
    return QStringLiteral("%1:%2: %3%4 (%5)")
        .arg(shown(file))
        .arg(note.line)
        .arg(note.question ? QStringLiteral("to check: ") : QString(), note.what, note.why);
}

QStringList moduleReportLines(const ModuleConversionResult& result) {
    QStringList lines;
    for (const ConvertedFile& file : result.files)
        for (const ModuleNote& note : file.module.notes)
            lines << moduleReportLine(file.source, note);
    // Added even when there are no notes, so the report has at least this line.
    lines << moduleCountsText(result);
    return lines;
}

QString moduleCountsText(const ModuleConversionResult& result) {
    // Only 1 takes the singular; 0 takes the plural, as in "1 change and 0 questions in 2
    // modules."
    const auto counted = [](int count, const char* one, const char* many) {
        return count == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                          : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(many));
    };
    return QStringLiteral("%1 and %2 in %3.")
        .arg(counted(result.changes(), "change", "changes"),
             counted(result.questions(), "question", "questions"),
             counted(int(result.files.size()), "module", "modules"));
}
