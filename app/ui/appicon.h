// The program's icon: a chain link over a page, drawn in code (no image files to ship). The
// build also writes it as "prowlscan.png" beside the program for the desktop entry.
#pragma once
#include <QIcon>
#include <QImage>

namespace prowl {

// The icon at one size in pixels; needs no application object.
QImage ProwlscanIconImage(int size);
// The window icon, at the sizes desktops ask for.
QIcon ProwlscanIcon();

}  // namespace prowl
