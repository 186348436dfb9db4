#pragma once

// Start-up and the reporting of failures.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

class AppContext;
class frmAPI;

// Start-up: finds the database (locateDatabase: a path already in the
// context is the one the user named and is taken as it is) and opens it
// off the window's thread, whose events go on meanwhile: a small status
// tells a wait for another program (F6 or Escape stop it) or the upgrade.
// A damaged file is offered a repair, run off the window's thread too.
// Then shows the main window where it was last, its title saying when the
// database is read-only, and fills its option lists. Null when the program
// ends without a window.
std::unique_ptr<frmAPI> Main(AppContext& context);

// Whether the user chose a widget style: a -style argument among the
// program's arguments as given, or the QT_STYLE_OVERRIDE value.
bool styleChosenByUser(const QStringList& arguments, const QString& styleOverride);

// The failure's message text with the information icon and an OK button.
void reportFailure(const std::exception& failure);

// The program's application: an exception that leaves an event's handler is
// told as reportFailure tells it, and the program goes on.
class TramselApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;

private:
    static void reportUncaught(const std::exception_ptr& failure);
};
