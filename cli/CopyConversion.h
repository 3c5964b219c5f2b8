#pragma once
// The conversion options of `copy` (--convert, --plays, --quality, --id3v1, --no-covers), in a
// build that has the media libraries; without them the options are not there and nothing is
// converted (CopyConversion_none.cpp).
#include "engine/CopyEngine.h"
#include "update/FolderPlan.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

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
    // Probes the playlist's present entries and names the converted ones in the request.
    void Plan(FolderPlanRequest &request);
    // The maker and what it makes, for the plan's sources.
    void Apply(const FolderPlan &plan, const PlaylistEntries &entries, CopyOptions &options) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
