#include "app/ConversionSettings.h"

#include "convert/EntryConversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include <cmath>

namespace {

const QString kOrganization = QStringLiteral("Listhauler");
const QString kApplication = QStringLiteral("Listhauler");
// In the default format: the registry on Windows, a file in ~/.config on Linux; the tests on
// Windows keep theirs in a file of their own instead.
const QStringList kWhen{QStringLiteral("never"), QStringLiteral("unsupported"),
                        QStringLiteral("all")};
const QStringList kQualities{QStringLiteral("v0"),  QStringLiteral("v2"),  QStringLiteral("v4"),
                             QStringLiteral("320"), QStringLiteral("256"), QStringLiteral("192"),
                             QStringLiteral("128")};
const QStringList kCodecs{QStringLiteral("mp3"),  QStringLiteral("wma"),  QStringLiteral("aac"),
                          QStringLiteral("alac"), QStringLiteral("flac"), QStringLiteral("ogg"),
                          QStringLiteral("opus"), QStringLiteral("wav")};

convert::ConvertChoice Load()
{
    const QSettings s(QSettings::defaultFormat(), QSettings::UserScope, kOrganization,
                      kApplication);
    convert::ConvertChoice choice;
    QString ignored;
    convert::ParseWhen(s.value(QStringLiteral("Convert/When"), kWhen[0]).toString(), choice.when,
                       &ignored);
    convert::ParsePlays(
        s.value(QStringLiteral("Convert/Plays"), QStringLiteral("mp3,wma")).toString(),
        choice.plays, &ignored);
    convert::ParseQuality(
        s.value(QStringLiteral("Convert/Quality"), QStringLiteral("v2")).toString(),
        choice.media.quality, &ignored);
    choice.media.id3v1Cp1251 = s.value(QStringLiteral("Convert/Id3v1Cp1251"), true).toBool();
    choice.media.covers = s.value(QStringLiteral("Convert/Covers"), true).toBool();
    choice.namesFromTags = s.value(QStringLiteral("Convert/NamesFromTags"), false).toBool();
    choice.media.retagMp3 = s.value(QStringLiteral("Convert/Retag"), false).toBool();
    convert::ParseLevel(s.value(QStringLiteral("Convert/Level"), QStringLiteral("off")).toString(),
                        choice.media.level, &ignored);
    convert::ParseLoudness(
        s.value(QStringLiteral("Convert/Loudness"), media::kDefaultLoudness).toString(),
        choice.media.loudness, &ignored);
    return choice;
}

} // namespace

struct ConversionSettings::Impl {
    convert::ConvertChoice choice = Load();
};

ConversionSettings::ConversionSettings() : d_(std::make_unique<Impl>())
{
}
ConversionSettings::~ConversionSettings() = default;

QWidget *ConversionSettings::MakeGroup(QWidget *parent)
{
    const convert::ConvertChoice &c = d_->choice;
    auto *group = new QGroupBox(QStringLiteral("Преобразование"), parent);
    group->setObjectName(QStringLiteral("convertGroup"));
    auto *when = new QComboBox(group);
    when->setObjectName(QStringLiteral("convertWhen"));
    when->addItems({QStringLiteral("не преобразовывать"),
                    QStringLiteral("только то, что устройство не воспроизводит"),
                    QStringLiteral("все файлы")});
    when->setCurrentIndex(int(c.when));
    auto *plays = new QHBoxLayout;
    for (const QString &codec : kCodecs) {
        auto *box = new QCheckBox(codec.toUpper(), group);
        box->setObjectName(QStringLiteral("plays_") + codec);
        QString ignored;
        QList<media::Codec> one;
        convert::ParsePlays(codec, one, &ignored);
        box->setChecked(!one.isEmpty() && c.plays.contains(one.first()));
        plays->addWidget(box);
    }
    auto *quality = new QComboBox(group);
    quality->setObjectName(QStringLiteral("convertQuality"));
    quality->addItems(
        {QStringLiteral("VBR -V0 (≈ 245 кбит/с)"), QStringLiteral("VBR -V2 (≈ 190 кбит/с)"),
         QStringLiteral("VBR -V4 (≈ 165 кбит/с)"), QStringLiteral("320 кбит/с"),
         QStringLiteral("256 кбит/с"), QStringLiteral("192 кбит/с"), QStringLiteral("128 кбит/с")});
    quality->setCurrentIndex(int(c.media.quality));
    auto *cp1251 = new QCheckBox(QStringLiteral("ID3v1 в Windows-1251 для старых магнитол"), group);
    cp1251->setObjectName(QStringLiteral("id3v1Cp1251"));
    cp1251->setChecked(c.media.id3v1Cp1251);
    auto *covers = new QCheckBox(QStringLiteral("Обложки"), group);
    covers->setObjectName(QStringLiteral("covers"));
    covers->setChecked(c.media.covers);
    auto *names = new QCheckBox(QStringLiteral("Имена из тегов"), group);
    names->setObjectName(QStringLiteral("namesFromTags"));
    names->setToolTip(QStringLiteral("«Исполнитель - Название»; где тегов нет — имя файла"));
    names->setChecked(c.namesFromTags);
    auto *retag = new QCheckBox(QStringLiteral("Теги для старых магнитол"), group);
    retag->setObjectName(QStringLiteral("retag"));
    retag->setToolTip(
        QStringLiteral("MP3, которые копируются как есть, получают те же теги, "
                       "что и преобразованные; звук меняется, только если выравнивается "
                       "громкость"));
    retag->setChecked(c.media.retagMp3);
    auto *level = new QComboBox(group);
    level->setObjectName(QStringLiteral("level"));
    level->addItems(
        {QStringLiteral("нет"), QStringLiteral("по трекам"), QStringLiteral("по альбомам")});
    level->setCurrentIndex(int(c.media.level));
    level->setToolTip(QStringLiteral("Громкость по EBU R128; пик не выше -1 dBTP. Альбом — тот же "
                                     "альбом и исполнитель альбома"));
    auto *loudness = new QSpinBox(group);
    loudness->setObjectName(QStringLiteral("loudness"));
    loudness->setRange(int(media::kMinLoudness), int(media::kMaxLoudness));
    loudness->setSuffix(QStringLiteral(" LUFS"));
    loudness->setValue(int(std::lround(c.media.loudness)));
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(level);
    levelRow->addWidget(loudness);
    const auto offerLoudness = [level, loudness] {
        loudness->setEnabled(level->currentIndex() > 0);
    };
    offerLoudness();
    QObject::connect(level, &QComboBox::currentIndexChanged, loudness, offerLoudness);
    // Leveling touches only what is made: an MP3 (its frames' gain) and what is converted.
    // The files copied as they are in other formats keep their loudness, and the dialog says so.
    auto *levelNote = new QLabel(group);
    levelNote->setObjectName(QStringLiteral("levelNote"));
    levelNote->setWordWrap(true);
    const auto explainLevel = [group, level, when, levelNote] {
        QStringList kept;
        if (when->currentIndex() == 1) {
            for (const QString &codec : kCodecs) {
                const auto *box = group->findChild<QCheckBox *>(QStringLiteral("plays_") + codec);
                if (codec != u"mp3" && box && box->isChecked())
                    kept.append(codec.toUpper());
            }
        }
        QString text;
        if (level->currentIndex() > 0 && when->currentIndex() == 0)
            text = QStringLiteral("Без преобразования выравнивается только MP3: файлы других "
                                  "форматов копируются как есть, с прежней громкостью.");
        else if (level->currentIndex() > 0 && !kept.isEmpty())
            text = QStringLiteral("Файлы, которые устройство воспроизводит (%1), копируются как "
                                  "есть, с прежней громкостью: выравниваются только MP3 и "
                                  "преобразованные файлы.")
                       .arg(kept.join(QStringLiteral(", ")));
        levelNote->setText(text);
        levelNote->setVisible(!text.isEmpty());
        level->setToolTip(
            QStringLiteral("Громкость по EBU R128; пик не выше -1 dBTP. Альбом — тот же альбом и "
                           "исполнитель альбома") +
            (text.isEmpty() ? QString() : QStringLiteral("\n") + text));
    };
    explainLevel();
    QObject::connect(level, &QComboBox::currentIndexChanged, levelNote, explainLevel);
    QObject::connect(when, &QComboBox::currentIndexChanged, levelNote, explainLevel);
    for (QCheckBox *box : group->findChildren<QCheckBox *>()) {
        if (box->objectName().startsWith(QStringLiteral("plays_")))
            QObject::connect(box, &QCheckBox::toggled, levelNote, explainLevel);
    }
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Когда:"), when);
    form->addRow(QStringLiteral("Устройство воспроизводит:"), plays);
    // What the device plays decides nothing when every file is converted.
    const auto offerPlays = [when, form, plays] {
        const bool matters = when->currentIndex() != int(convert::When::All);
        form->labelForField(plays)->setEnabled(matters);
        for (int i = 0; i < plays->count(); ++i)
            plays->itemAt(i)->widget()->setEnabled(matters);
    };
    offerPlays();
    QObject::connect(when, &QComboBox::currentIndexChanged, group, offerPlays);
    form->addRow(QStringLiteral("Качество MP3:"), quality);
    form->addRow(QStringLiteral("Выравнивать громкость:"), levelRow);
    form->addRow(levelNote);
    form->addRow(cp1251);
    form->addRow(covers);
    form->addRow(names);
    form->addRow(retag);
    return group;
}

void ConversionSettings::SaveGroup(QWidget *group)
{
    if (!group)
        return;
    QSettings s(QSettings::defaultFormat(), QSettings::UserScope, kOrganization, kApplication);
    const int when = group->findChild<QComboBox *>(QStringLiteral("convertWhen"))->currentIndex();
    const int quality =
        group->findChild<QComboBox *>(QStringLiteral("convertQuality"))->currentIndex();
    QStringList plays;
    for (const QString &codec : kCodecs)
        if (group->findChild<QCheckBox *>(QStringLiteral("plays_") + codec)->isChecked())
            plays.append(codec);
    s.setValue(QStringLiteral("Convert/When"), kWhen.value(when, kWhen[0]));
    s.setValue(QStringLiteral("Convert/Plays"), plays.join(QLatin1Char(',')));
    s.setValue(QStringLiteral("Convert/Quality"), kQualities.value(quality, QStringLiteral("v2")));
    s.setValue(QStringLiteral("Convert/Id3v1Cp1251"),
               group->findChild<QCheckBox *>(QStringLiteral("id3v1Cp1251"))->isChecked());
    s.setValue(QStringLiteral("Convert/Covers"),
               group->findChild<QCheckBox *>(QStringLiteral("covers"))->isChecked());
    const int level = group->findChild<QComboBox *>(QStringLiteral("level"))->currentIndex();
    s.setValue(QStringLiteral("Convert/Level"),
               media::LevelName(media::Level(qBound(0, level, 2))));
    s.setValue(QStringLiteral("Convert/Loudness"),
               group->findChild<QSpinBox *>(QStringLiteral("loudness"))->value());
    s.setValue(QStringLiteral("Convert/Retag"),
               group->findChild<QCheckBox *>(QStringLiteral("retag"))->isChecked());
    s.setValue(QStringLiteral("Convert/NamesFromTags"),
               group->findChild<QCheckBox *>(QStringLiteral("namesFromTags"))->isChecked());
    s.sync();
    d_->choice = Load();
}

std::shared_ptr<ConversionStep> ConversionSettings::Step() const
{
    return std::make_shared<convert::ChoiceConversion>(d_->choice);
}
