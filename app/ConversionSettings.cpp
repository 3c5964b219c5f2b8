/*
 * Keeps the conversion choice under the Convert/ keys and shows it as a group of typed fields.
 * ConversionSettings loads the choice once when it is made. MakeGroup builds a ConversionGroup and
 * fills its Fields from that choice, and SaveGroup reads the fields back over it, writes them and
 * loads them again, so the held choice is always what the settings read back. Combo boxes carry
 * each option's value as item data, which Show and Shown turn back into the enum. Any change of
 * when, level or a codec box reruns OfferFields and ExplainLevel to enable the fields and word the
 * leveling note.
 */
#include "app/ConversionSettings.h"

#include "app/OptionsDialog.h"
#include "convert/EntryConversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include <cmath>

namespace {

// The choice as kept under Convert/*, in the console's words; what is not kept, or not
// understood, is the default.
convert::ConvertChoice Load()
{
    const std::unique_ptr<QSettings> kept = KeptSettings();
    const QSettings &s = *kept;
    convert::ConvertChoice c;
    const auto word = [&s](const char *key) {
        return s.value(QLatin1String("Convert/") + QLatin1String(key)).toString();
    };
    convert::ParseWhen(word("When"), c.when, nullptr);
    convert::ParsePlays(word("Plays"), c.plays, nullptr);
    convert::ParseQuality(word("Quality"), c.media.quality, nullptr);
    convert::ParseLevel(word("Level"), c.media.level, nullptr);
    convert::ParseLoudness(word("Loudness"), c.media.loudness, nullptr);
    // Unlike the other switches, the Windows-1251 tags and the covers are on when nothing has been
    // kept yet.
    c.media.id3v1Cp1251 = s.value(QStringLiteral("Convert/Id3v1Cp1251"), true).toBool();
    c.media.covers = s.value(QStringLiteral("Convert/Covers"), true).toBool();
    c.namesFromTags = s.value(QStringLiteral("Convert/NamesFromTags"), false).toBool();
    c.media.retagMp3 = s.value(QStringLiteral("Convert/Retag"), false).toBool();
    return c;
}

void Save(const convert::ConvertChoice &c)
{
    const std::unique_ptr<QSettings> kept = KeptSettings();
    QSettings &s = *kept;
    // Each option is written as text for Load's parsers to read back: the When table's word, the
    // plays text, and the quality and level names.
    s.setValue(QStringLiteral("Convert/When"),
               QLatin1String(media::RowOfValue(convert::Whens(), c.when)->word));
    s.setValue(QStringLiteral("Convert/Plays"), convert::PlaysText(c.plays));
    s.setValue(QStringLiteral("Convert/Quality"), media::QualityName(c.media.quality));
    s.setValue(QStringLiteral("Convert/Id3v1Cp1251"), c.media.id3v1Cp1251);
    s.setValue(QStringLiteral("Convert/Covers"), c.media.covers);
    s.setValue(QStringLiteral("Convert/Level"), media::LevelName(c.media.level));
    // The dialog offers whole LUFS.
    s.setValue(QStringLiteral("Convert/Loudness"), int(std::lround(c.media.loudness)));
    s.setValue(QStringLiteral("Convert/Retag"), c.media.retagMp3);
    s.setValue(QStringLiteral("Convert/NamesFromTags"), c.namesFromTags);
    // Writes the values out now, before the settings object goes, so the Load that SaveGroup runs
    // next reads them.
    s.sync();
}

// A combo box of a table's rows: their labels shown, their values kept as the items' data.
template <class Row>
QComboBox *TableBox(std::span<const Row> rows, const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const Row &row : rows) {
        // Rows without a label get no item. Each item's data is the row's value as an int, which
        // Show looks up and Shown casts back.
        if (row.label)
            box->addItem(QString::fromUtf8(row.label), int(row.value));
    }
    return box;
}

template <class T> void Show(QComboBox *box, T value)
{
    // findData gives -1 for a value that no item carries, and qMax turns that into index 0, so an
    // unknown value shows the first labelled row.
    box->setCurrentIndex(qMax(0, box->findData(int(value))));
}

template <class T> T Shown(const QComboBox *box)
{
    // The current item's int data is cast back to the enum. With no current item the data is
    // invalid and reads as 0.
    return T(box->currentData().toInt());
}

const QString kLevelTip = QStringLiteral(
    "Громкость по EBU R128; пик не выше -1 dBTP. Альбом — тот же альбом и исполнитель альбома");

} // namespace

// The widgets are made with the group as their parent; Fields only points at them and lives in
// fields_ for as long as the group does.
struct ConversionGroup::Fields {
    QComboBox *when = nullptr;
    QList<QPair<media::Codec, QCheckBox *>> plays; // one box per codec a device can list
    QHBoxLayout *playsRow = nullptr;
    QComboBox *quality = nullptr;
    QCheckBox *cp1251 = nullptr, *covers = nullptr, *names = nullptr, *retag = nullptr;
    QComboBox *level = nullptr;
    QSpinBox *loudness = nullptr;
    QLabel *levelNote = nullptr;
    QFormLayout *form = nullptr;

    void Fill(const convert::ConvertChoice &c);
    convert::ConvertChoice Read(convert::ConvertChoice c) const;
    void ExplainLevel() const;
    void OfferFields() const;
};

ConversionGroup::ConversionGroup(QWidget *parent)
    : QGroupBox(QStringLiteral("Преобразование"), parent), fields_(std::make_unique<Fields>())
{
    setObjectName(QStringLiteral("convertGroup"));
    Fields &f = *fields_;
    f.when = TableBox(convert::Whens(), "convertWhen", this);
    f.playsRow = new QHBoxLayout;
    // One check box per labelled codec row, in table order. plays keeps that order, and Read lists
    // the codecs in it.
    for (const media::OptionRow<media::Codec> &row : media::Codecs()) {
        if (!row.label)
            continue; // a second word for a codec that has its box
        auto *box = new QCheckBox(QString::fromUtf8(row.label), this);
        box->setObjectName(QStringLiteral("plays_") + QLatin1String(row.word));
        f.playsRow->addWidget(box);
        f.plays.append({row.value, box});
    }
    f.quality = TableBox(media::Qualities(), "convertQuality", this);
    f.cp1251 = new QCheckBox(QStringLiteral("ID3v1 в Windows-1251 для старых магнитол"), this);
    f.cp1251->setObjectName(QStringLiteral("id3v1Cp1251"));
    f.covers = new QCheckBox(QStringLiteral("Обложки"), this);
    f.covers->setObjectName(QStringLiteral("covers"));
    f.names = new QCheckBox(QStringLiteral("Имена из тегов"), this);
    f.names->setObjectName(QStringLiteral("namesFromTags"));
    f.names->setToolTip(QStringLiteral("«Исполнитель - Название»; где тегов нет — имя файла"));
    f.retag = new QCheckBox(QStringLiteral("Теги для старых магнитол"), this);
    f.retag->setObjectName(QStringLiteral("retag"));
    f.retag->setToolTip(QStringLiteral("MP3, которые копируются как есть, получают те же теги, "
                                       "что и преобразованные; звук меняется, только если "
                                       "выравнивается громкость"));
    f.level = TableBox(media::Levels(), "level", this);
    f.level->setToolTip(kLevelTip);
    f.loudness = new QSpinBox(this);
    f.loudness->setObjectName(QStringLiteral("loudness"));
    // The media limits are truncated to int, and the spin box holds whole LUFS between them.
    f.loudness->setRange(int(media::kMinLoudness), int(media::kMaxLoudness));
    f.loudness->setSuffix(QStringLiteral(" LUFS"));
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(f.level);
    levelRow->addWidget(f.loudness);
    // Leveling touches only what is made: an MP3 (its frames' gain) and what is converted.
    // The files copied as they are in other formats keep their loudness, and the dialog says so.
    f.levelNote = new QLabel(this);
    f.levelNote->setObjectName(QStringLiteral("levelNote"));
    f.levelNote->setWordWrap(true);

    f.form = new QFormLayout(this);
    f.form->addRow(QStringLiteral("Когда:"), f.when);
    f.form->addRow(QStringLiteral("Устройство воспроизводит:"), f.playsRow);
    f.form->addRow(QStringLiteral("Качество MP3:"), f.quality);
    f.form->addRow(QStringLiteral("Выравнивать громкость:"), levelRow);
    f.form->addRow(f.levelNote);
    f.form->addRow(f.cp1251);
    f.form->addRow(f.covers);
    f.form->addRow(f.names);
    f.form->addRow(f.retag);

    // Captures the Fields by reference; they are the object held in fields_.
    const auto update = [&f] {
        f.OfferFields();
        f.ExplainLevel();
    };
    // Changing when, level or any codec box reruns both, because the enabled fields and the note
    // depend on all three.
    connect(f.when, &QComboBox::currentIndexChanged, this, update);
    connect(f.level, &QComboBox::currentIndexChanged, this, update);
    for (const auto &[codec, box] : f.plays)
        connect(box, &QCheckBox::toggled, this, update);
}

ConversionGroup::~ConversionGroup() = default;

void ConversionGroup::Fields::Fill(const convert::ConvertChoice &c)
{
    Show(when, c.when);
    for (const auto &[codec, box] : plays)
        box->setChecked(c.plays.contains(codec));
    Show(quality, c.media.quality);
    cp1251->setChecked(c.media.id3v1Cp1251);
    covers->setChecked(c.media.covers);
    names->setChecked(c.namesFromTags);
    retag->setChecked(c.media.retagMp3);
    Show(level, c.media.level);
    loudness->setValue(int(std::lround(c.media.loudness)));
    // Called directly because a combo box already on the shown index emits no change, and the
    // enabled state and note must match the filled values.
    OfferFields();
    ExplainLevel();
}

// The choice the fields show, on top of `c` for what the group does not show.
convert::ConvertChoice ConversionGroup::Fields::Read(convert::ConvertChoice c) const
{
    c.when = Shown<convert::When>(when);
    // Cleared and rebuilt from the boxes in their table order, so a codec in c that has no box is
    // dropped.
    c.plays.clear();
    for (const auto &[codec, box] : plays) {
        if (box->isChecked())
            c.plays.append(codec);
    }
    c.media.quality = Shown<media::Quality>(quality);
    c.media.id3v1Cp1251 = cp1251->isChecked();
    c.media.covers = covers->isChecked();
    c.namesFromTags = names->isChecked();
    c.media.retagMp3 = retag->isChecked();
    c.media.level = Shown<media::Level>(level);
    c.media.loudness = loudness->value();
    return c;
}

// What the device plays decides nothing when every file is converted; the target, nothing
// without leveling.
void ConversionGroup::Fields::OfferFields() const
{
    const bool matters = Shown<convert::When>(when) != convert::When::All;
    form->labelForField(playsRow)->setEnabled(matters);
    for (const auto &[codec, box] : plays)
        box->setEnabled(matters);
    loudness->setEnabled(Shown<media::Level>(level) != media::Level::Off);
}

void ConversionGroup::Fields::ExplainLevel() const
{
    const convert::When w = Shown<convert::When>(when);
    const bool levels = Shown<media::Level>(level) != media::Level::Off;
    QStringList kept;
    // The checked non-MP3 codecs are listed, by their box labels, only when files the device plays
    // are copied as they are (When::Unsupported).
    if (w == convert::When::Unsupported) {
        for (const auto &[codec, box] : plays) {
            if (codec != media::Codec::Mp3 && box->isChecked())
                kept.append(box->text());
        }
    }
    QString text;
    // With leveling on, When::Never gets the general note; otherwise a non-empty list gets the
    // note naming it. For example, two checked non-MP3 boxes labelled A and B give «(A, B)».
    // Leveling off, or an empty list, leaves the text empty.
    if (levels && w == convert::When::Never)
        text = QStringLiteral("Без преобразования выравнивается только MP3: файлы других "
                              "форматов копируются как есть, с прежней громкостью.");
    else if (levels && !kept.isEmpty())
        text = QStringLiteral("Файлы, которые устройство воспроизводит (%1), копируются как "
                              "есть, с прежней громкостью: выравниваются только MP3 и "
                              "преобразованные файлы.")
                   .arg(kept.join(QStringLiteral(", ")));
    levelNote->setText(text);
    // An empty text hides the note and leaves the level box's tooltip as plain kLevelTip;
    // otherwise the note is added to the tooltip on a new line.
    levelNote->setVisible(!text.isEmpty());
    level->setToolTip(kLevelTip + (text.isEmpty() ? QString() : QStringLiteral("\n") + text));
}

struct ConversionSettings::Impl {
    // Loaded from the settings when ConversionSettings is made, and loaded again after each
    // SaveGroup.
    convert::ConvertChoice choice = Load();
};

ConversionSettings::ConversionSettings() : d_(std::make_unique<Impl>())
{
}
ConversionSettings::~ConversionSettings() = default;

ConversionGroup *ConversionSettings::MakeGroup(QWidget *parent)
{
    auto *group = new ConversionGroup(parent);
    // Filled from the held choice, which SaveGroup keeps in step with what was written.
    group->fields_->Fill(d_->choice);
    return group;
}

void ConversionSettings::SaveGroup(const ConversionGroup *group)
{
    // A null group changes nothing.
    if (!group)
        return;
    // Read starts from the held choice, so any part the group does not show keeps its value.
    // Loading again afterwards makes the held choice exactly what a later Load of the written
    // words gives.
    Save(group->fields_->Read(d_->choice));
    d_->choice = Load();
}

std::shared_ptr<ConversionStep> ConversionSettings::Step() const
{
    // Each call makes a new ChoiceConversion from the choice as it is held now.
    return std::make_shared<convert::ChoiceConversion>(d_->choice);
}
