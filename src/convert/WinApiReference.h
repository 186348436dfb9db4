#pragma once

// What the Windows headers say of each procedure and structure: the C type
// of every argument and member, and the VBA type that passes it on each
// target. Generated from the MinGW-w64 headers and import libraries
// (data/winapi), built into the program, read once on first use.

#include <QHash>
#include <QString>
#include <vector>

enum class Target { Win32, Win64 };

struct RefArgument {
    QString name;
    QString cType;
    bool byRef = false;
    QString vba; // empty for a void return
    // The Type or number an As Any takes that may also be ByVal 0&.
    QString expects;
};

struct RefFunction {
    QString key;  // the C name, e.g. SendMessageA
    QString dll;  // lower case, without ".dll"
    QString name; // the item's name in the Windows API library
    QString entry64;
    QString entry32;  // empty when 32-bit Windows does not export it
    int bytes32 = -1; // the stdcall @N of the 32-bit export, -1 for none
    // Index 0 is the return, then the arguments in order.
    std::vector<RefArgument> win32;
    std::vector<RefArgument> win64;
    // The argument lists differ between the targets (a structure by value).
    bool shapeDiffers = false;

    const std::vector<RefArgument>& on(Target target) const {
        return target == Target::Win64 ? win64 : win32;
    }
    const QString& entry(Target target) const {
        return target == Target::Win64 ? entry64 : entry32;
    }
    int argumentCount(Target target) const { return int(on(target).size()) - 1; }
};

struct RefMember {
    QString name;
    QString cType;
    QString dims; // "(0 To 127)" or empty
    QString vba;
    QString cMember; // the C member it is (offsetof), empty for bit fields and bytes
};

struct RefType {
    QString name;
    QString cName; // the struct's C name (OPENFILENAMEA, INPUT)
    std::vector<RefMember> win32;
    std::vector<RefMember> win64;
    bool layoutDiffers = false;

    const std::vector<RefMember>& on(Target target) const {
        return target == Target::Win64 ? win64 : win32;
    }
};

class WinApiReference {
public:
    // The reference built into the program.
    static const WinApiReference& builtIn();

    // Reads the tab-separated reference text; throws AppError on a malformed row.
    static WinApiReference parse(const QByteArray& text);

    // The procedure a declaration of dll (with or without ".dll", any case)
    // calls through entryPoint, or null. A 32-bit declaration of
    // GetWindowLongA means GetWindowLongPtrA, whose 32-bit entry point it
    // is; code already written for 64 bits means the entry point as named.
    // An entry point without its A form finds the A form.
    const RefFunction* function(const QString& dll, const QString& entryPoint,
                                bool writtenFor64) const;
    const RefType* type(const QString& name) const;

    // The library's declarations another DLL exports too under the same
    // entry point (wsock32 hands on ws2_32's closesocket), by that DLL's key.
    std::vector<const RefFunction*> handedOnBy(const QString& dll) const;

    const std::vector<RefFunction>& functions() const { return functions_; }
    const std::vector<RefType>& types() const { return types_; }

    // "user32.dll" and "USER32" are both "user32", as everywhere (dllNameKey).
    static QString dllKey(const QString& dll);

private:
    const RefFunction* find(const QString& dll, const QString& entryPoint, bool writtenFor64) const;

    std::vector<RefFunction> functions_;
    std::vector<RefType> types_;
    QHash<QString, std::vector<int>> byEntry_;       // "dll|entry" lower case
    QHash<QString, std::vector<int>> handedOn_;      // "dll|entry" lower case, of the other DLL
    QHash<QString, std::vector<int>> handedOnByDll_; // dll key
    QHash<QString, int> typeByName_;                 // lower case
};

// What the code rules consult: the references of the libraries read from C
// headers (when given), then the built-in one.
class References {
public:
    explicit References(const WinApiReference* headers = nullptr) : headers_(headers) {}

    const RefFunction* function(const QString& dll, const QString& entryPoint,
                                bool writtenFor64) const {
        if (headers_)
            if (const RefFunction* found = headers_->function(dll, entryPoint, writtenFor64))
                return found;
        return WinApiReference::builtIn().function(dll, entryPoint, writtenFor64);
    }
    const RefType* type(const QString& name) const {
        if (headers_)
            if (const RefType* found = headers_->type(name))
                return found;
        return WinApiReference::builtIn().type(name);
    }
    const WinApiReference* headers() const { return headers_; }

private:
    const WinApiReference* headers_;
};
