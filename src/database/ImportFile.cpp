#include "database/ImportFile.h"

#include "database/Import.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

namespace {
// Every report and every question go to the progress given.
class ForwardedProgress : public Progress {
public:
    explicit ForwardedProgress(Progress& shown) : shown_(shown) {}
    void report(qint64 done, qint64 total, const QString& text) override {
        shown_.report(done, total, text);
    }
    bool cancelled() override { return shown_.cancelled(); }

private:
    Progress& shown_;
};

// Tells the title where the import names the file it reads: a text's file
// is a temporary one, which the user never chose.
class TitledProgress : public ForwardedProgress {
public:
    TitledProgress(Progress& shown, const QString& path, const QString& title)
        : ForwardedProgress(shown), named_(QStringLiteral("Importing ") + path),
          titled_(QStringLiteral("Importing ") + title) {}
    void report(qint64 done, qint64 total, const QString& text) override {
        ForwardedProgress::report(done, total, text == named_ ? titled_ : text);
    }

private:
    const QString named_, titled_;
};

// A library's text in a file of its own: the import reads files.
class TextFile {
public:
    TextFile(const QByteArray& text, const QString& library)
        : path_(QDir(folder_.path()).filePath(QStringLiteral("library.txt"))) {
        QFile file(path_);
        if (!folder_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) < 0 ||
            !file.flush())
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("Could not write the library '%1' to '%2'.")
                               .arg(library, QDir::toNativeSeparators(path_)));
    }
    const QString& path() const { return path_; }

private:
    QTemporaryDir folder_;
    QString path_;
};

// One file of a run, as it is stored.
struct Source {
    ImportRequest request;
    std::optional<QByteArray> text; // stored instead of the file's
    QByteArray reference;
    HeaderCounts header;
    std::unique_ptr<TextFile> file; // where the text is read from
    std::unique_ptr<LibraryImport> import;

    // The file in what the user is told.
    QString shown() const { return request.shownAs.isEmpty() ? request.path : request.shownAs; }
    QString read() const { return file ? file->path() : request.path; }
};

// Whether the removal of what did not finish is reported.
enum class Cleaning { Reported, Quiet };

// A failure while reading one of several files says which one; a stream is
// read from a copy, which the failure calls by the stream's name.
AppError namingFile(const AppError& failure, const Source& source) {
    const QString& shown = source.request.shownAs;
    const QString read = QDir::toNativeSeparators(source.read());
    QString description = failure.description();
    if (read != shown)
        description.replace(read, shown);
    if (description.contains(shown))
        return AppError(failure.number(), description);
    return AppError(failure.number(), shown + QStringLiteral(": ") + description);
}

// Reads a header into the text stored for it. False when cancelled.
bool readHeader(Source& source, Progress& progress) {
    ImportRequest& request = source.request;
    if (request.name.trimmed().isEmpty())
        request.name = headerLibraryName(request.path);
    HeaderLibraryText read = readHeaderLibrary(request.path, *request.header, progress);
    if (read.cancelled)
        return false;
    source.text = std::move(read.text);
    source.reference = std::move(read.reference);
    source.header = std::move(read.counts);
    return true;
}

// Stores the library and its items. False when cancelled.
bool store(AppContext& context, Source& source, Progress& progress) {
    if (source.request.header && !readHeader(source, progress))
        return false;
    if (source.text)
        source.file = std::make_unique<TextFile>(*source.text, source.request.name);
    source.import = std::make_unique<LibraryImport>(context, LibraryImport::Completion::WithRun);
    LibraryImport& import = *source.import;
    import.storeLibrary(source.request.name, source.request.replacing);
    if (!source.reference.isEmpty())
        import.setReference(source.reference);
    try {
        if (source.file) {
            TitledProgress titled(progress, source.file->path(), source.request.title);
            import.storeItems(source.file->path(), source.request.title, titled);
        } else {
            import.storeItems(source.request.path, source.request.title, progress);
        }
    } catch (const AppError& e) {
        if (source.request.shownAs.isEmpty())
            throw;
        throw namingFile(e, source);
    }
    return import.readToEnd();
}

// Removes the libraries that did not finish. The first failure is the one
// told; a removal that fails leaves its library marked for the next start.
void removeUnfinished(std::vector<Source>& sources, Progress* progress,
                      std::exception_ptr& failure) {
    const QString cleaning = QStringLiteral("Cleaning Up");
    const auto unfinished = std::count_if(sources.begin(), sources.end(), [](const Source& s) {
        return s.import && s.import->unfinished();
    });
    qint64 step = 0;
    for (Source& source : sources) {
        if (!source.import || !source.import->unfinished())
            continue;
        if (progress)
            progress->report(++step, 2 * unfinished, cleaning);
        try {
            source.import->removeLibrary();
            if (progress)
                progress->report(++step, 2 * unfinished, cleaning);
        } catch (...) {
            ++step;
            if (!failure)
                failure = std::current_exception();
        }
    }
}

QStringList toldOf(const Source& source) {
    const LibraryImport& import = *source.import;
    if (source.request.header) {
        HeaderImportResult result;
        static_cast<HeaderCounts&>(result) = source.header;
        result.added = {{import.libraryId(), import.libraryName()}, import.itemCount()};
        return {headerImportText(result)};
    }
    QStringList told;
    // The empty library stays.
    if (import.itemCount() == 0 && QFileInfo(source.read()).size() > 0)
        told << nothingFoundText(source.shown(), import.libraryName());
    if (const QString unread = import.unreadLinesText(source.shown()); !unread.isEmpty())
        told << unread;
    return told;
}

// The files as they are stored, each titled.
std::vector<Source> sourcesOf(const std::vector<ImportRequest>& files) {
    std::vector<Source> sources(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        sources[i].request = files[i];
        if (files[i].title.isEmpty())
            sources[i].request.title = QFileInfo(files[i].path).fileName();
    }
    return sources;
}

std::vector<ImportResult> storeRun(AppContext& context, std::vector<Source>& sources,
                                   const ImportProgressFor& progressFor, Cleaning cleaning) {
    // The file's progress lives until the next file's begins, and the last
    // one's until the removal of what did not finish is reported.
    std::unique_ptr<Progress> progress;
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        for (Source& source : sources) {
            progress.reset();
            progress = progressFor(source.request, [&source] {
                return source.import ? source.import->itemCount() : 0;
            });
            if (progress->cancelled() || !store(context, source, *progress)) {
                cancelled = true;
                break;
            }
        }
        cancelled = cancelled || (progress && progress->cancelled());
        if (!cancelled) {
            std::vector<LibraryImport*> run;
            run.reserve(sources.size());
            for (const Source& source : sources)
                run.push_back(source.import.get());
            LibraryImport::finishRun(run);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    removeUnfinished(sources, cleaning == Cleaning::Reported ? progress.get() : nullptr, failure);
    if (failure)
        std::rethrow_exception(failure);

    std::vector<ImportResult> results(sources.size());
    if (cancelled)
        return results;
    for (size_t i = 0; i < sources.size(); ++i) {
        const LibraryImport& import = *sources[i].import;
        results[i].library = {import.libraryId(), import.libraryName()};
        results[i].items = import.itemCount();
        results[i].header = sources[i].header;
        results[i].told = toldOf(sources[i]);
    }
    return results;
}

ImportProgressFor forwardedTo(Progress& progress) {
    return [&progress](const ImportRequest&, const std::function<qint64()>&) {
        return std::make_unique<ForwardedProgress>(progress);
    };
}
} // namespace

ImportResult importLibraryFile(AppContext& context, const ImportRequest& request,
                               Progress& progress) {
    std::vector<Source> sources = sourcesOf({request});
    return storeRun(context, sources, forwardedTo(progress), Cleaning::Reported).front();
}

std::vector<ImportResult> importLibraryFiles(AppContext& context,
                                             const std::vector<ImportRequest>& files,
                                             const ImportProgressFor& progressFor) {
    std::vector<Source> sources = sourcesOf(files);
    return storeRun(context, sources, progressFor, Cleaning::Reported);
}

AddedLibrary importLibraryText(AppContext& context, const QString& name, const QString& title,
                               const QByteArray& text, Progress& progress,
                               const QByteArray& reference, qint64 replacing) {
    std::vector<Source> sources(1);
    Source& source = sources.front();
    source.request.name = name;
    source.request.replacing = replacing;
    source.request.title = title;
    source.text = text;
    source.reference = reference;
    const ImportResult result =
        storeRun(context, sources, forwardedTo(progress), Cleaning::Quiet).front();
    return {result.library, result.items};
}
