#pragma once

// The images of the browser's tree and list, by the image numbers the listings use (1 My
// Computer, 3 a drive, 12/13 a folder, 16 a Vex407 file, 35 an unknown file, ...). Each is drawn
// at 16 and 32 pixels, so the small- and large-icon styles get their own size.
//
// @code
//   case Qt::DecorationRole:
//       return instrumentColumns ? browser::InstrumentIcon(row.image) : browser::BrowserIcon(row.image);
// @endcode

#include <QIcon>

namespace browser {

/// The image of number @p image; an unknown number gives the plain document image.
QIcon BrowserIcon(int image);

/// The image of a connected instrument (a tree node under "My Instruments" and its row in the
/// list): a picture of its model family (image 16 Vex407 and others, 17 Vex412, 19 Vex415,
/// 21 Vex952, 22 Vex423, 80 Vex562/564, 88 Vex575), with the running-status mark of a status
/// image (44 ... 94); BrowserIcon(@p image) for other numbers.
QIcon InstrumentIcon(int image);

} // namespace browser
