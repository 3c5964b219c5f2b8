#include "platform/widgets/ImageList.h"

#include <QString>

// The compiled resources live in a static library; naming their initialiser pulls them in.
static void InitResources()
{
    Q_INIT_RESOURCE(listhauler);
}

TImageList::TImageList()
{
    InitResources();
    icons_.reserve(Count);
    for (int i = 0; i < Count; ++i)
        icons_.append(QIcon(QStringLiteral(":/pictures/%1.svg").arg(i, 2, 10, QLatin1Char('0'))));
}

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < icons_.size() ? icons_.at(index) : QIcon();
}

QIcon ApplicationIcon()
{
    InitResources();
    QIcon icon(QStringLiteral(":/icons/listhauler.svg"));
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/listhauler-%1.png").arg(size), QSize(size, size));
    return icon;
}
