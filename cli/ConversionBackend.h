#pragma once
// The conversion of `copy` as the module listhauler-convert provides it. The console loads the
// module only when a copy converts or reads its files' tags: FFmpeg, TagLib and ICU are over a
// hundred libraries, which every other run (a list, a copy, an update) would otherwise load at
// its start. The console parses its options itself, against the same tables as the dialog
// (convert/ConvertChoice, which needs no codec), and hands the module the parsed choice.
#include "convert/ConversionStep.h"
#include "convert/ConvertChoice.h"

#include <memory>

class ConversionBackend {
public:
    virtual ~ConversionBackend() = default;
    // The copy session's conversion step for the choice.
    virtual std::shared_ptr<ConversionStep> Step(const convert::ConvertChoice &choice) const = 0;
};

// What the module exports under this name.
using MakeConversionBackend = ConversionBackend *(*)();
inline constexpr const char *kMakeConversionBackend = "ListhaulerMakeConversionBackend";
