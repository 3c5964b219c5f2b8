#pragma once
// «Параметры»: the options of a copy that a person sets, a playlist of the copies written
// beside them (in one of two forms) and numbered names, and where they are kept between runs.
#include "playlist/PlaylistCopy.h"

#include <QDialog>

class ConversionSettings;
class QCheckBox;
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
    QWidget *ConvertGroup() const { return convert_; }

private:
    QCheckBox *playlist_;
    QRadioButton *m3u8_;
    QRadioButton *m3u_;
    QCheckBox *number_;
    QCheckBox *latinNames_;
    QCheckBox *update_;
    QWidget *convert_ = nullptr;
};

// Kept with QSettings("Listhauler", "Listhauler"); all off when nothing is kept yet.
PlaylistCopyOptions LoadCopyOptions();
void SaveCopyOptions(const PlaylistCopyOptions &options);
