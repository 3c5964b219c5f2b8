#pragma once
// The conversion options of `copy` (--convert, --plays, --quality, --id3v1, --no-covers), in a
// build that has the media libraries; without them the options are not there and nothing is
// converted (CopyConversion_none.cpp).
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
    // The Russian text of a wrong value, or empty.
    QString Parse(const QCommandLineParser &parser, const std::function<QString(const QString &)> &shown);
    // The conversion step of the copy session (the module's); null when nothing is converted.
    std::shared_ptr<ConversionStep> Step() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
