#pragma once
// The conversion of `copy` as the module listhauler-convert provides it. The console loads the
// module only when a copy converts or reads its files' tags: FFmpeg, TagLib and ICU are over a
// hundred libraries, which every other run (a list, a copy, an update) would otherwise load at
// its start.
#include "convert/ConversionStep.h"

#include <QString>

#include <memory>

// The options' values as given (empty: not given).
struct ConversionWords {
    QString when, plays, quality, id3v1, names, level, loudness;
    bool noCovers = false;
    bool retag = false;  // MP3s copied as they are get the tags a converted file gets
    bool titles = false; // a playlist is written: entries without a title get the tags'
};

class ConversionBackend {
public:
    virtual ~ConversionBackend() = default;
    // The Russian text of a wrong value, or empty.
    virtual QString Parse(const ConversionWords &words) = 0;
    // The copy session's conversion step for the options parsed.
    virtual std::shared_ptr<ConversionStep> Step() const = 0;
};

// What the module exports under this name.
using MakeConversionBackend = ConversionBackend *(*)();
inline constexpr const char *kMakeConversionBackend = "ListhaulerMakeConversionBackend";
