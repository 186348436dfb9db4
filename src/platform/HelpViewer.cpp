/*
 * Shows a local HTML help file in one reusable window per owner. ShowHelpFile looks for a viewer
 * among the owner's direct children, makes one if there is none, and passes it the file and
 * anchor. The page is loaded only when its absolute path differs from the one in shown_, and the
 * window then comes to the front.
 */
#include "platform/HelpViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window) {
    // Closing only hides the window, so the next ShowHelpFile finds it again with its page loaded.
    setAttribute(Qt::WA_DeleteOnClose, false);
    browser = new QTextBrowser(this);
    browser->setOpenExternalLinks(true);
    browser->setAccessibleName(QStringLiteral("Help text"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    resize(640, 520);
}

void HelpViewer::showFile(const QString& file, const QString& anchor) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        // The message replaces the page, so even the same file must be loaded again next time.
        shown_.clear();
        setWindowTitle(QStringLiteral("Help"));
        browser->setHtml(QStringLiteral("<h2>The help file could not be found.</h2>"
                                        "<p>It should be here:<br>%1</p>")
                             .arg(QDir::toNativeSeparators(file).toHtmlEscaped()));
    } else {
        const QString path = info.absoluteFilePath();
        if (shown_ != path) {
            browser->setSource(QUrl::fromLocalFile(path));
            shown_ = path;
        }
        const QString title = browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
        if (!anchor.isEmpty())
            browser->scrollToAnchor(anchor);
    }
    show();
    raise();
    activateWindow();
}

HelpViewer& ShowHelpFile(QWidget& owner, const QString& file, const QString& anchor) {
    auto* viewer = owner.findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new HelpViewer(&owner);
    viewer->showFile(file, anchor);
    return *viewer;
}
