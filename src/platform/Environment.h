#pragma once

// The program's surroundings: its folder, the screen cursor, yielding to the
// event loop, and ending the program.

#include <QString>
#include <functional>

// The folder of the executable; tests may point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// The screen cursor is one value: the hourglass or the default.
void SetHourglass(bool on);
bool IsHourglass();

// Handles every pending window event, nested in the running command.
void DoEvents();

// Ends the program at once; no further code of the program runs. Tests
// install a handler that records the end instead.
void EndProgram();
void SetEndProgramHandler(std::function<void()> handler);

// Twips (1/1440 inch) per screen pixel, horizontally and vertically.
double TwipsPerPixelX();
double TwipsPerPixelY();
