/*
 * Loads list pictures from two-digit-numbered SVG resources (index 3 gives :/pictures/03.svg); the
 * application icon joins its SVG with PNGs of 16, 32 and 48 pixels.
 */
#include "platform/widgets/Pictures.h"

#include <QString>

QIcon CompiledPicture(int index)
{
    return QIcon(QStringLiteral(":/pictures/%1.svg").arg(index, 2, 10, QLatin1Char('0')));
}

QIcon CompiledApplicationIcon()
{
    QIcon icon(QStringLiteral(":/icons/listhauler.svg"));
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/listhauler-%1.png").arg(size), QSize(size, size));
    return icon;
}
