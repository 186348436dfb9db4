#pragma once

#include <QString>
#include <exception>
#include <string>

// A failure with a number and a message text, as the error traps show it.
class AppError : public std::exception {
public:
    AppError(int number, QString description)
        : number_(number), description_(std::move(description)), utf8_(description_.toStdString()) {
    }

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    int number_;
    QString description_;
    std::string utf8_;
};

// The text a failure shows: an AppError's description, else what() as it is.
inline QString failureMessage(const std::exception& failure) {
    if (const auto* e = dynamic_cast<const AppError*>(&failure))
        return e->description();
    return QString::fromLocal8Bit(failure.what());
}

// Failure numbers the program uses.
namespace ErrNo {
constexpr int General = 3000;          // any other engine failure
constexpr int FileNotFound = 3024;     // database file missing
constexpr int ObjectClosed = 3420;     // use of a closed database or recordset
constexpr int NotSoundDatabase = 3049; // file is not a sound database
constexpr int InvalidPattern = 3075;   // malformed LIKE pattern
constexpr int NoCurrentRecord = 3021;  // read past the end of a recordset
constexpr int DatabaseMoved = 3043;    // database file moved or deleted while open
constexpr int FileIo = 75;             // file or path access failed
constexpr int Cancelled = 32755;       // a common dialog was cancelled
constexpr int Interrupted = 3059;      // a statement stopped by Database::Interrupt
} // namespace ErrNo
