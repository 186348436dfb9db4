#include "support/SanitizerOptions.h"
#include "support/TestProgram.h"

#include <QCoreApplication>

// The services' tests run without a window system: no widget is linked in.
int main(int argc, char** argv) {
    return runTestProgram<QCoreApplication>(argc, argv);
}
