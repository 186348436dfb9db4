#pragma once

// The program's surroundings on the screen: the cursor, yielding to the
// event loop, twips, and ending the program.

#include "platform/core/ProgramFolder.h"

#include <QString>
#include <functional>

// The screen cursor is one value: the hourglass or the default.
// Before the application is made: on Windows, Qt's regular expressions run
// without PCRE2's JIT. Its stack is freed by a thread-local destructor as a
// thread ends, which there (MinGW-w64's run-time under Wine) now and then
// reads storage already freed and crashes the program.
void avoidRegexJitStacks();

void SetHourglass(bool on);
bool IsHourglass();
// While work runs in the background and the window still takes input, the
// hourglass shows as the arrow with the hourglass; the plain hourglass is
// for when the window cannot take input.
void setBackgroundWork(bool on);

// Handles every pending window event, nested in the caller: for tests and
// benchmarks, which may spin the event loop; the program never does.
void DoEvents();

// Ends the program: its event loops end, and main returns. Tests install a
// handler that records the end instead.
void EndProgram();
void SetEndProgramHandler(std::function<void()> handler);

// Twips (1/1440 inch) per screen pixel, horizontally and vertically.
double TwipsPerPixelX();
double TwipsPerPixelY();
