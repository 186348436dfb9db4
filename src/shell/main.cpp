#include "shell/App.h"

#include <QApplication>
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
    if (!Main())
        return 1;
    return QApplication::exec();
}
