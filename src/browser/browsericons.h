#pragma once

// The images of the browser's tree and list, by the image numbers the listings use (1 My
// Computer, 3 a drive, 12/13 a folder, 16 a Vex407 file, 35 an unknown file, ...). Each is drawn
// at 16 and 32 pixels, so the small- and large-icon styles get their own size.

#include <QIcon>

/// The image of number @p image; an unknown number gives the plain document image.
QIcon BrowserIcon(int image);
