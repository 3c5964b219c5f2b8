#pragma once
// The conversion of `copy` as the module listhauler-convert provides it. The console loads the
// module only when a copy converts: FFmpeg, TagLib and ICU are over a hundred libraries, which
// every other run (a list, a copy, an update) would otherwise load at its start.
#include "convert/ConversionStep.h"

#include <QString>

#include <memory>

class ConversionBackend {
public:
    virtual ~ConversionBackend() = default;
    // The options' values as given (empty: not given). The Russian text of a wrong one, or empty.
    virtual QString Parse(const QString &when, const QString &plays, const QString &quality,
                          const QString &id3v1, bool noCovers) = 0;
    // The copy session's conversion step for the options parsed.
    virtual std::shared_ptr<ConversionStep> Step() const = 0;
};

// What the module exports under this name.
using MakeConversionBackend = ConversionBackend *(*)();
inline constexpr const char *kMakeConversionBackend = "ListhaulerMakeConversionBackend";
