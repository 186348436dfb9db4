#pragma once

// Form designs give places in twips; the screen counts pixels.

class QWidget;

// Places a widget at a design rectangle given in twips.
void placeInTwips(QWidget& widget, int left, int top, int width, int height);

// Gives a window a fixed client area given in twips.
void setClientSizeInTwips(QWidget& window, int width, int height);

// Moves a dialog to the middle of the window that owns it (its parent's
// window), kept on that window's screen; to the middle of the primary screen
// when it has no owner on the screen. Again when it is first shown.
void centreOverOwner(QWidget& window);
