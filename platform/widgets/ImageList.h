#pragma once
// The image list: the program's 22 pictures of 16 x 16, addressed by index (0 to 21), drawn
// from SVG so they stay sharp at any scale.
#include <QIcon>
#include <QList>

class TImageList {
public:
    TImageList();

    static constexpr int Count = 22;
    static constexpr int Width = 16;
    static constexpr int Height = 16;

    // The picture at index; a null icon outside 0..Count-1.
    QIcon Icon(int index) const;

private:
    QList<QIcon> icons_;
};

// The application icon (a document page with a playlist emblem) in all its sizes.
QIcon ApplicationIcon();
