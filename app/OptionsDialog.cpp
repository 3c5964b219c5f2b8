/*
 * Edits the copy options in a dialog and keeps them between runs. The constructor fills the
 * widgets from a PlaylistCopyOptions, and Options() reads them back into a new one.
 * LoadCopyOptions and SaveCopyOptions move the same fields to and from the Copy/ keys of the store
 * that KeptSettings opens. Device limits go through LoadDeviceLimits and SaveDeviceLimits. The two
 * playlist forms are enabled only while the playlist box is checked.
 */
#include "app/OptionsDialog.h"

#include "app/ConversionSettings.h"
#include "app/DeviceGroup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

// Each call opens its own user-scope QSettings, which the caller owns and which is released when
// the returned pointer goes out of scope.
std::unique_ptr<QSettings> KeptSettings()
{
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                       QStringLiteral("Listhauler"), QStringLiteral("Listhauler"));
}

// The widgets are made without a parent in the initialiser list. Each becomes a child of the
// dialog once the layout built on `this` takes it, so the dialog frees them.
TOptionsDialog::TOptionsDialog(const PlaylistCopyOptions &options, QWidget *parent,
                               ConversionSettings *conversion)
    : QDialog(parent),
      playlist_(new QCheckBox(QStringLiteral("Записать список воспроизведения в папку"))),
      m3u8_(new QRadioButton(QStringLiteral("M3U8"))),
      m3u_(new QRadioButton(QStringLiteral("M3U для старых устройств"))),
      number_(new QCheckBox(QStringLiteral("Нумеровать файлы по порядку списка"))),
      latinNames_(new QCheckBox(QStringLiteral("Латинские имена файлов"))),
      update_(new QCheckBox(QStringLiteral("Обновлять папку по списку")))
{
    setWindowTitle(QStringLiteral("Параметры"));
    playlist_->setObjectName(QStringLiteral("playlistCheck"));
    m3u8_->setObjectName(QStringLiteral("formM3u8"));
    m3u_->setObjectName(QStringLiteral("formM3u"));
    number_->setObjectName(QStringLiteral("numberCheck"));
    latinNames_->setObjectName(QStringLiteral("latinNamesCheck"));
    latinNames_->setToolTip(QStringLiteral("«Жук.mp3» → «Zhuk.mp3»: для магнитол, которые не "
                                           "показывают кириллицу"));
    update_->setObjectName(QStringLiteral("updateCheck"));
    update_->setToolTip(QStringLiteral(
        "Скопировать новое, переименовать то, что сменило место, и удалить файлы, которые "
        "программа записала для этого списка и которых в нём больше нет. Чужие файлы не "
        "трогаются; перед удалением программа спросит"));
    m3u8_->setToolTip(QStringLiteral("Названия в UTF-8: любые буквы и знаки"));
    m3u_->setToolTip(QStringLiteral("Кодировка Windows-1251: для автомагнитол, которые не "
                                    "читают M3U8"));
    number_->setToolTip(QStringLiteral("«01 - имя файла»: плееры, что сортируют по имени, "
                                       "играют в порядке списка"));

    auto *forms = new QVBoxLayout;
    forms->setContentsMargins(24, 0, 0, 0); // under the box they belong to
    forms->addWidget(m3u8_);
    forms->addWidget(m3u_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(playlist_);
    layout->addLayout(forms);
    layout->addWidget(number_);
    layout->addWidget(latinNames_);
    layout->addWidget(update_);
    // convert_ is assigned inside the condition, so it stays null, and ConvertGroup() returns
    // null, both when no settings are passed and when MakeGroup yields none. Only a real group
    // enters the layout.
    if (conversion && (convert_ = conversion->MakeGroup(this)))
        layout->addWidget(convert_);
    device_ = new DeviceGroup(options.Device, this);
    layout->addWidget(device_);
    layout->addStretch();
    layout->addWidget(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Exactly one radio ends up checked: M3u checks m3u_ and any other form checks m3u8_, so
    // Options() can decide from m3u_ alone.
    playlist_->setChecked(options.WritePlaylist);
    (options.Form == PlaylistForm::M3u ? m3u_ : m3u8_)->setChecked(true);
    number_->setChecked(options.Number);
    latinNames_->setChecked(options.LatinNames);
    update_->setChecked(options.Update);
    // Run once to match the restored state, then again on every toggle of the playlist box. The
    // forms keep their checked state while disabled.
    const auto offerForms = [this] {
        m3u8_->setEnabled(playlist_->isChecked());
        m3u_->setEnabled(playlist_->isChecked());
    };
    offerForms();
    connect(playlist_, &QCheckBox::toggled, this, offerForms);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A disabled form still reports its checked radio, so Form survives even when no playlist is
// written.
PlaylistCopyOptions TOptionsDialog::Options() const
{
    PlaylistCopyOptions options;
    options.WritePlaylist = playlist_->isChecked();
    options.Form = m3u_->isChecked() ? PlaylistForm::M3u : PlaylistForm::M3u8;
    options.Number = number_->isChecked();
    options.LatinNames = latinNames_->isChecked();
    options.Update = update_->isChecked();
    options.Device = device_->Limits();
    return options;
}

// Missing keys read as false. Form becomes M3u only for the exact stored text m3u, so nothing
// stored, m3u8 or M3U all give M3u8.
PlaylistCopyOptions LoadCopyOptions()
{
    const std::unique_ptr<QSettings> kept = KeptSettings();
    const QSettings &settings = *kept;
    PlaylistCopyOptions options;
    options.WritePlaylist = settings.value(QStringLiteral("Copy/WritePlaylist"), false).toBool();
    options.Form =
        settings.value(QStringLiteral("Copy/PlaylistForm")).toString() == QLatin1String("m3u")
            ? PlaylistForm::M3u
            : PlaylistForm::M3u8;
    options.Number = settings.value(QStringLiteral("Copy/Number"), false).toBool();
    options.Update = settings.value(QStringLiteral("Copy/Update"), false).toBool();
    options.LatinNames = settings.value(QStringLiteral("Copy/LatinNames"), false).toBool();
    options.Device = LoadDeviceLimits(settings);
    return options;
}

void SaveCopyOptions(const PlaylistCopyOptions &options)
{
    const std::unique_ptr<QSettings> kept = KeptSettings();
    QSettings &settings = *kept;
    settings.setValue(QStringLiteral("Copy/WritePlaylist"), options.WritePlaylist);
    // Stored as the same lower-case words that LoadCopyOptions compares against.
    settings.setValue(QStringLiteral("Copy/PlaylistForm"), options.Form == PlaylistForm::M3u
                                                               ? QStringLiteral("m3u")
                                                               : QStringLiteral("m3u8"));
    settings.setValue(QStringLiteral("Copy/Number"), options.Number);
    settings.setValue(QStringLiteral("Copy/Update"), options.Update);
    settings.setValue(QStringLiteral("Copy/LatinNames"), options.LatinNames);
    SaveDeviceLimits(settings, options.Device);
    // sync writes the values out now, before the settings object is released.
    settings.sync();
}
