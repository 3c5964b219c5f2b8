#pragma once
// «Параметры»: the options of a copy that a person sets, a playlist of the copies written
// beside them (in one of two forms) and numbered names, and where they are kept between runs.
#include "app/ConversionSettings.h"
#include "playlist/PlaylistCopy.h"

#include <QDialog>

#include <memory>

class DeviceGroup;
class QCheckBox;
class QSettings;
class QRadioButton;

// playlistCheck with its form formM3u8 / formM3u (offered only while it is checked),
// numberCheck, latinNamesCheck, updateCheck, and the OK and cancel buttons of buttonBox.
class TOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // With `conversion`, the «Преобразование» group too (where the build can convert).
    explicit TOptionsDialog(const PlaylistCopyOptions &options, QWidget *parent = nullptr,
                            ConversionSettings *conversion = nullptr);
    PlaylistCopyOptions Options() const;
    ConversionGroup *ConvertGroup() const { return convert_; }

private:
    QCheckBox *playlist_;
    QRadioButton *m3u8_;
    QRadioButton *m3u_;
    QCheckBox *number_;
    QCheckBox *latinNames_;
    QCheckBox *update_;
    ConversionGroup *convert_ = nullptr;
    DeviceGroup *device_ = nullptr;
};

// The one place where the program keeps anything, Copy/* and Convert/*: QSettings("Listhauler",
// "Listhauler") in the default format (the registry on Windows, ~/.config/Listhauler on Linux;
// the tests on Windows keep theirs in a file of their own instead).
std::unique_ptr<QSettings> KeptSettings();
// Copy/*; all off when nothing is kept yet.
PlaylistCopyOptions LoadCopyOptions();
void SaveCopyOptions(const PlaylistCopyOptions &options);
