/*
 * Builds each icon from PNG resources, one per pixel size, so that Qt picks the nearest size when
 * painting; index 7 at 24 pixels is :/pictures/07-24.png.
 */
#include "platform/widgets/Pictures.h"

#include <QString>

// The sizes rendered by resources/CMakeLists.txt.
QIcon CompiledPicture(int index)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/pictures/%1-%2.png")
                         .arg(index, 2, 10, QLatin1Char('0'))
                         .arg(size),
                     QSize(size, size));
    return icon;
}

QIcon CompiledApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/listhauler-%1.png").arg(size), QSize(size, size));
    return icon;
}
