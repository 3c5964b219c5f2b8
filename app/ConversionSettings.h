#pragma once
// The window's conversion to MP3: the «Преобразование» group of «Параметры», kept with the
// other options under Convert/*, and what a copy from the window needs of it. A build without
// the media libraries has none of it (ConversionSettings_none.cpp).
#include "convert/ConversionStep.h"

#include <memory>

class QWidget;

class ConversionSettings {
public:
    ConversionSettings();
    ~ConversionSettings();

    // The group for the options dialog, filled from the kept settings; null without media.
    QWidget *MakeGroup(QWidget *parent);
    // Keeps what the group shows.
    void SaveGroup(QWidget *group);
    // The conversion step of a copy session with the kept settings; null without media.
    std::shared_ptr<ConversionStep> Step() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
