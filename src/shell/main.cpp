#include "database/AppContext.h"
#include "platform/ProgramFolder.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tramsel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The form design is laid out for a small dialog font.
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    AppContext context(QDir(ProgramFolder()).filePath(QStringLiteral("api.mdb")));
    const std::unique_ptr<frmAPI> window = Main(context);
    if (!window)
        return 1;
    return QApplication::exec();
}
