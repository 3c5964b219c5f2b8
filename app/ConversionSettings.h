#pragma once
// The window's conversion to MP3: the «Преобразование» group of «Параметры», one typed field per
// option filled from the options' tables, kept with the other options under Convert/*, and what
// a copy from the window needs of it. A build without the media libraries has none of it
// (ConversionSettings_none.cpp).
#include "convert/ConversionStep.h"

#include <QGroupBox>

#include <memory>

// The group itself: made and read back by ConversionSettings only.
class ConversionGroup final : public QGroupBox {
public:
    ~ConversionGroup() override;

private:
    friend class ConversionSettings;
    struct Fields;
    explicit ConversionGroup(QWidget *parent);
    std::unique_ptr<Fields> fields_;
};

class ConversionSettings {
public:
    ConversionSettings();
    ~ConversionSettings();

    // The group for the options dialog, filled from the kept settings; null without media.
    ConversionGroup *MakeGroup(QWidget *parent);
    // Keeps the choice the group shows (none: nothing changes).
    void SaveGroup(const ConversionGroup *group);
    // The conversion step of a copy session with the kept settings; null without media.
    std::shared_ptr<ConversionStep> Step() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
