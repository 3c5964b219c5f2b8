#pragma once
// The conversion options of `copy` (--convert, --plays, --quality, --id3v1, --no-covers,
// --names), in a build that has the media libraries; without them the options are not there,
// nothing is converted and no tag is read (CopyConversion_none.cpp).
#include "convert/ConversionStep.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CopyConversion {
public:
    CopyConversion();
    ~CopyConversion();

    static QString Help();
    // The options in the short usage, as lines of it; empty without them.
    static QString Usage();
    QList<QCommandLineOption> Options() const;
    // The Russian text of a wrong value, or empty. `writesPlaylist`: the entries without a title
    // get the one their tags give, where the module can be loaded.
    QString Parse(const QCommandLineParser &parser,
                  const std::function<QString(const QString &)> &shown, bool writesPlaylist);
    // A list with tracks of album images converts them whatever was asked: the module is
    // loaded for them when it is not yet. The Russian reason when it cannot be.
    QString LoadForTracks();
    // The conversion step of the copy session (the module's); null when nothing is read.
    std::shared_ptr<ConversionStep> Step() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
