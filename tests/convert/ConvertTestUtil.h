#pragma once
// The conversion tests' tools: a playlist's worth of real audio in several codecs, a copy that
// converts as a front end would run it. Their observer is tests/ScriptedObserver.h's, going on
// past every question the test leaves unscripted.
#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "engine/CopyEngine.h"
#include "tests/ScriptedObserver.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <functional>
#include <memory>

namespace convtest {

struct Fixture {
    const char *name;
    const char *encoding; // ffmpeg's output options
    media::Codec codec;
};

// One of each kind a playlist meets, the misleading names included.
inline const QList<Fixture> &MixedList()
{
    static const QList<Fixture> list{
        {"a.flac", "-c:a flac", media::Codec::Flac},
        {"b.ogg", "-c:a libvorbis", media::Codec::Vorbis},
        {"c.mp3", "-c:a libmp3lame", media::Codec::Mp3},
        {"d.m4a", "-c:a aac", media::Codec::Aac},
        {"e.m4a", "-c:a alac", media::Codec::Alac},
        {"f.wav", "-c:a pcm_s16le", media::Codec::Pcm},
        {"aac.mp3", "-c:a aac -f adts", media::Codec::Aac},
    };
    return list;
}

inline QStringList Args(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

inline bool MakeTone(const QString &path, const char *encoding, double seconds = 2)
{
    return fixtures::Tone(path, Args(encoding), 44100, seconds);
}

// A copy that converts as the front ends run it: the plan, the pool, the engine (no pool where
// nothing is converted).
struct ConvertedCopy {
    convert::ConvertPlan plan;
    std::shared_ptr<convert::ConverterPool> pool;
    CopyReport report;
};

inline ConvertedCopy RunConvertedCopy(const QList<QByteArray> &sources, const QByteArray &dest,
                                      CopyObserver &observer, const convert::ConvertChoice &choice,
                                      CopyOptions options, const QString &tempParent,
                                      convert::PoolLimits limits = {})
{
    ConvertedCopy run;
    run.plan = convert::PlanConversion(sources, options.targetNames, choice);
    limits.tempParent = tempParent;
    run.pool = convert::UsePlan(run.plan, choice, limits, options);
    run.report = CopyFiles(sources, dest, observer, options);
    return run;
}

// Every entry of a folder, hidden ones too.
inline QStringList AllEntries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace convtest
