#pragma once

// Form designs give places in twips; the screen counts pixels.

class QWidget;

// Places a widget at a design rectangle given in twips.
void PlaceInTwips(QWidget& widget, int left, int top, int width, int height);

// Gives a window a fixed client area given in twips.
void SetClientSizeInTwips(QWidget& window, int width, int height);

// Moves a window to the middle of the primary screen, and again when it is
// first shown: only then is the size of its frame known.
void CentreOnScreen(QWidget& window);
