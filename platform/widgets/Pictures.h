#pragma once
// Inside platform/widgets: how the compiled pictures are loaded, one side per system. On Linux
// they are the SVG files themselves (Pictures_posix.cpp); on Windows, PNG files rendered from
// them at build time (Pictures_win.cpp), so the program needs no SVG plugin there.
#include <QIcon>

// The picture of the image list at `index`, from 0.
QIcon CompiledPicture(int index);
// The application icon, in every size that was compiled in.
QIcon CompiledApplicationIcon();
