#include "platform/widgets/ImageList.h"

#include "platform/widgets/Pictures.h"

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
        icons_.append(CompiledPicture(i));
}

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < icons_.size() ? icons_.at(index) : QIcon();
}

QIcon ApplicationIcon()
{
    InitResources();
    return CompiledApplicationIcon();
}
