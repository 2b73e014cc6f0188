#pragma once
// Where a tool or editing window appears the first time it is shown: over the window it belongs
// to, and always on a screen. A window with a place of its own (restored from the last run, or
// set by its code) keeps that place and is only pulled back onto the screen when it lies off it.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QRect>

// The window type of a window that works beside its owner's map (a tool window, an editor, a
// wizard the map is clicked for): the window manager keeps it above its owner, and above nothing
// else. A plain top-level window drops behind the owner at the first click in the map.
inline constexpr Qt::WindowFlags KeptAboveOwner{Qt::Tool};

// The frame Frame moved so that its centre is the centre of Over.
QRect FrameCentredOver(const QRect &Frame, const QRect &Over);

// The frame Frame moved inside the work area of the screen that holds most of it (the primary
// screen when none does); a frame larger than the work area ends at its left or top edge.
QRect FrameKeptOnScreen(const QRect &Frame);

// The window the given window opens over: its parent's window, else the program's visible main
// window, else none (the window then opens centred on the primary screen).
QWidget *PlacementOwner(const QWidget *Window);

// At Window's first show: a window not placed yet gets at least the size its layout asks for
// and at most the screen's work area, and is centred over its owner; every window that is not
// maximised is kept on the screen. Later shows keep the place and size the user gave it.
void PlaceWhenFirstShown(QWidget *Window);
