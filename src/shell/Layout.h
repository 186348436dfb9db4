#pragma once

// Where the main window goes: its least size is the size of its design, and
// a further window of the program opens offset from the ones already open.

#include <QRect>
#include <QSize>

// The design's client area, in twips.
constexpr int kDesignClientWidth = 8625;
constexpr int kDesignClientHeight = 5985;

// How far each further window is moved down and right, in pixels: enough
// to show the caption of the one below.
constexpr int kWindowCascade = 32;

// The size a window starts at when none is remembered: half as large again
// as its least size, but no larger than 90% of the free area of the screen,
// and never below the least size.
QSize initialWindowSize(const QSize& minimum, const QRect& available);

// The frame of the window opened as the slot-th while others are open
// (slot 0 for the first): moved by slot steps of kWindowCascade, back to
// the free area's top left corner where it would leave it.
QRect cascadedFrame(const QRect& frame, int slot, const QRect& available);
