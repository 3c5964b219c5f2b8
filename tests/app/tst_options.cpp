// «Параметры»: the toolbar command, its dialog, the options kept between runs, and a copy from
// the window with numbered names and a playlist beside the files.
#include "app/ConversionSettings.h"
#include "app/Form1.h"
#include "app/OptionsDialog.h"
#include "core/DisplayText.h"
#include "platform/shell/CopyDialogs.h"
#include "platform/widgets/Application.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"
#include "tests/widgets/ModalDriver.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// The options the window keeps, where it keeps them.
QSettings Kept()
{
    // The checks on kept keys read through this object, so they see what the window kept only when
    // the window uses the same user scope and the same organization and application names.
    return QSettings(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Listhauler"),
                     QStringLiteral("Listhauler"));
}

// Any failure to open or a short write stops the whole run with qFatal, so a test never goes on
// over a fixture that was only half written.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened reads as the marker "<missing>" and not as empty bytes, so a
// vanished file never compares equal to an empty one.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets the dialog's controls and presses OK, or Cancel.
void Answer(TOptionsDialog *d, bool playlist, bool m3u, bool number, bool ok = true)
{
    // Each control is found by object name and used without a null check, so these names must
    // match the dialog's exactly. The m3u flag chooses which of the two form buttons gets checked;
    // only that one is set here.
    d->findChild<QCheckBox *>(QStringLiteral("playlistCheck"))->setChecked(playlist);
    d->findChild<QRadioButton *>(m3u ? QStringLiteral("formM3u") : QStringLiteral("formM3u8"))
        ->setChecked(true);
    d->findChild<QCheckBox *>(QStringLiteral("numberCheck"))->setChecked(number);
    auto *box = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    // The click closes the dialog's modal loop, and only then does the mouse click in SetOptions
    // return.
    box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
}

bool SetOptions(TForm1 &Form1, bool playlist, bool m3u, bool number, bool ok = true)
{
    // The handler is registered before the click because the click opens the dialog modally and
    // does not return until it is closed; the answer has to run from inside that loop. The
    // dereferenced result is what the tests check as "the dialog was seen and answered".
    auto done =
        WhenModal<TOptionsDialog>([=](TOptionsDialog *d) { Answer(d, playlist, m3u, number, ok); });
    QTest::mouseClick(Form1.ButtOptions, Qt::LeftButton);
    return *done;
}

// A playlist of three entries (one missing) and their files, and an empty stick.
struct Fixture {
    // The order of these members matters: dir is declared before playlist, so Path can be called
    // in playlist's initializer. Moving playlist above dir would call filePath on a QTemporaryDir
    // that is not yet constructed.
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
    QString playlist = Path(QStringLiteral("Дорога.m3u"));
    Fixture()
    {
        // music holds the sources. stick starts empty and is the copy's destination in every test.
        QDir(dir.path()).mkpath(QStringLiteral("music"));
        QDir(dir.path()).mkpath(QStringLiteral("stick"));
        // Only two of the playlist's three files are written. "Осень.mp3" never exists, so the
        // second entry is the missing one. The sizes and fill bytes differ, so the two files
        // cannot be confused.
        Write(Path(QStringLiteral("music/Группа крови.mp3")), QByteArray(7000, 'k'));
        Write(Path(QStringLiteral("music/Город.mp3")), QByteArray(5000, 'g'));
    }
    void List(const QByteArray &secondTitle)
    {
        // The entries, in order, are: Группа крови (285 s), Осень (200 s, no file), and Город with
        // duration -1 and the caller's title. Because the caller's title lands on the third entry,
        // m3uRefusal expects "запись 3" in its message.
        Write(playlist, "#EXTM3U\n#EXTINF:285,Кино — Группа крови\nmusic/Группа крови.mp3\n"
                        "#EXTINF:200,ДДТ — Осень\nmusic/Осень.mp3\n#EXTINF:-1," +
                            secondTitle + "\nmusic/Город.mp3\n");
    }
};

// Remembers and closes every message box and copy summary shown while it lives.
struct MessageBoxes {
    // Texts are appended in the order the boxes appear. Message boxes and copy summaries share
    // this one list, so a test compares the whole sequence, for example exactly one summary and
    // nothing else.
    QStringList texts;
    // The update's question is answered by the test that expects it.
    ModalAnswer boxes = EveryModal<QMessageBox>(
        [this](QMessageBox *box) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        },
        [](QMessageBox *box) { return box->objectName() != QLatin1String("updateQuestion"); });
    // Summaries are recorded by their message() and closed through the button named okButton.
    ModalAnswer summaries = EveryModal<CopySummaryDialog>([this](CopySummaryDialog *s) {
        texts << s->message();
        s->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
};

// The folder chooser is answered with folder, and then Copy is clicked. The result tells only that
// the chooser was answered; callers wait for the summary with QTRY_COMPARE instead of expecting it
// by the time this returns.
bool CopyTo(TForm1 &Form1, const QString &folder)
{
    auto done = WhenModal<QFileDialog>([=](QFileDialog *d) { ChooseInFileDialog(d, folder); });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    return *done;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The cast is null unless main built a TApplication, so this check stops the run early
        // when any other application object is in use.
        auto *app = qobject_cast<TApplication *>(qApp);
        QVERIFY(app);
        app->SetTitle(QStringLiteral("Listhauler"));
        // Every text compared below is Russian, so the translations must be loaded before any
        // window or dialog is built.
        app->LoadRussianTranslations();
        InstallModalWatchdog();
    }
    // Runs after each test, including a failed one.
    void cleanup() { EndOfModalTest(); }
    void init()
    {
        // The kept options are emptied before each test, which lets dialogAndKeptSettings expect
        // the defaults, PlaylistCopyOptions{}. sync writes the cleared state out so that a window
        // built next reads nothing left over.
        QSettings kept = Kept();
        kept.clear();
        kept.sync();
    }

    // After «Копировать», before «О программе»; the other commands' states as they were.
    void toolbarCommand()
    {
        TForm1 Form1;
        Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form1));
        QToolButton *b = Form1.ButtOptions;
        QCOMPARE(b->text(), QStringLiteral("Параметры"));
        QVERIFY(b->isEnabled() && b->isVisible());
        // The button's height is fixed at 36, and its width must not fall below its size hint, so
        // the text is never cut off.
        QCOMPARE(b->height(), 36);
        QVERIFY(b->width() >= b->sizeHint().width());
        // Icons are compared as rendered 16×16 images with entry 8 of the window's image list, not
        // as QIcon objects.
        QCOMPARE(b->icon().pixmap(16, 16).toImage(),
                 Form1.ImageList1.Icon(8).pixmap(16, 16).toImage());
        // Placement is checked by edges: Copy's right edge lies left of this button, and this
        // button's right edge lies left of Separator_2.
        QVERIFY(Form1.ButtCopy->geometry().right() < b->geometry().left());
        QVERIFY(b->geometry().right() < Form1.Separator_2->geometry().left());
        // Copy stays disabled with no playlist loaded, both before and after options are set and
        // accepted.
        QVERIFY(!Form1.ButtCopy->isEnabled());
        QVERIFY(SetOptions(Form1, true, false, true));
        QVERIFY(!Form1.ButtCopy->isEnabled());
    }

    // The dialog shows what is set, offers the form only with the playlist, keeps an accepted
    // choice, and a new window (the next start) has it again.
    void dialogAndKeptSettings()
    {
        {
            // The inner block destroys the first window before the settings are read, so the
            // checks below hold whether the window saves on OK or when it goes away.
            TForm1 Form1;
            Form1.show();
            QCOMPARE(Form1.CopyOptions(), PlaylistCopyOptions{});
            // formsOffered ends false only when formM3u is disabled before the playlist box is
            // checked and enabled after. Trace: disabled at first gives false; enabled after
            // checking gives false || !true = false. If it was enabled from the start, it stays
            // true and the check below fails.
            bool formsOffered = true, m3u8Chosen = false;
            auto seen = WhenModal<TOptionsDialog>([&](TOptionsDialog *d) {
                formsOffered = d->findChild<QRadioButton *>(QStringLiteral("formM3u"))->isEnabled();
                m3u8Chosen = d->findChild<QRadioButton *>(QStringLiteral("formM3u8"))->isChecked();
                QCOMPARE(d->windowTitle(), QStringLiteral("Параметры"));
                d->findChild<QCheckBox *>(QStringLiteral("playlistCheck"))->setChecked(true);
                formsOffered =
                    formsOffered ||
                    !d->findChild<QRadioButton *>(QStringLiteral("formM3u"))->isEnabled();
                // Answer: playlist on, the M3U form, numbering off.
                Answer(d, true, true, false);
            });
            QTest::mouseClick(Form1.ButtOptions, Qt::LeftButton);
            QVERIFY(*seen);
            QVERIFY(!formsOffered);
            QVERIFY(m3u8Chosen);
            // The expected aggregate for that answer; the same value must survive the Cancel below
            // and the next window.
            QCOMPARE(Form1.CopyOptions(), (PlaylistCopyOptions{false, true, PlaylistForm::M3u}));
            // Cancel keeps what was there.
            QVERIFY(SetOptions(Form1, false, false, true, false));
            QCOMPARE(Form1.CopyOptions(), (PlaylistCopyOptions{false, true, PlaylistForm::M3u}));
        }
        const QSettings kept = Kept();
        // The playlist form is kept as the lowercase string "m3u".
        QCOMPARE(kept.value(QStringLiteral("Copy/WritePlaylist")).toBool(), true);
        QCOMPARE(kept.value(QStringLiteral("Copy/PlaylistForm")).toString(), QStringLiteral("m3u"));
        // A fresh window stands for the next start; it is built before being shown, and it already
        // reports the kept options.
        TForm1 next;
        QCOMPARE(next.CopyOptions(), (PlaylistCopyOptions{false, true, PlaylistForm::M3u}));
        bool shown = false;
        // The dialog must open showing the kept choice. reject() closes it without changing
        // anything.
        auto seen = WhenModal<TOptionsDialog>([&](TOptionsDialog *d) {
            shown = d->findChild<QCheckBox *>(QStringLiteral("playlistCheck"))->isChecked() &&
                    d->findChild<QRadioButton *>(QStringLiteral("formM3u"))->isChecked() &&
                    !d->findChild<QCheckBox *>(QStringLiteral("numberCheck"))->isChecked();
            d->reject();
        });
        next.show();
        QTest::mouseClick(next.ButtOptions, Qt::LeftButton);
        QVERIFY(*seen && shown);
    }

    // Each row gives the stick's files after the copy, in QDir::Name order. In "both", numbers
    // follow playlist order. The missing Осень gets no number, so Город becomes 02. In "playlist",
    // the bare names sort by name, so Город comes before Группа крови. The playlist is always
    // .m3u8 here, because SetOptions passes m3u as false.
    void copyFromTheWindow_data()
    {
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QStringList>("files"); // in the stick afterwards
        QTest::newRow("both") << true << true
                              << QStringList{"01 - Группа крови.mp3", "02 - Город.mp3",
                                             "Дорога.m3u8"};
        QTest::newRow("playlist") << true << false
                                  << QStringList{"Город.mp3", "Группа крови.mp3", "Дорога.m3u8"};
        QTest::newRow("numbers") << false << true
                                 << QStringList{"01 - Группа крови.mp3", "02 - Город.mp3"};
    }
    // The copy from the window with the options set in the dialog, checked by reading the
    // written playlist back; then the same copy again asks nothing and changes no byte.
    void copyFromTheWindow()
    {
        QFETCH(bool, playlist);
        QFETCH(bool, number);
        QFETCH(QStringList, files);
        Fixture fx;
        fx.List("Аквариум — Город");
        TForm1 Form1;
        Form1.show();
        // Options are set before the MessageBoxes watcher exists, so it records only what the copy
        // itself shows.
        QVERIFY(SetOptions(Form1, playlist, false, number));
        MessageBoxes boxes;
        Form1.OpenPlaylist(TestPathBytes(fx.playlist));
        QVERIFY(CopyTo(Form1, fx.Path(QStringLiteral("stick"))));
        // Exactly one text is expected: the summary. Any warning or question would add to the list
        // and fail the comparison.
        QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
        QDir stick(fx.Path(QStringLiteral("stick")));
        // Hidden files are listed too, so the expected list always begins with the .listhauler
        // file next to the row's files.
        QCOMPARE(stick.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList{QStringLiteral(".listhauler")} + files);
        // After a finished copy, Copy is disabled until a playlist is opened again.
        QVERIFY(!Form1.ButtCopy->isEnabled());
        if (playlist) {
            // The written playlist is read back through the program's own reader. The missing
            // entry is left out, leaving 2 entries. The paths are bare names in the stick, with or
            // without the number prefix. The third entry's title and its duration of -1 come
            // through unchanged.
            const PlaylistReadResult read =
                ReadPlaylist(TestPathBytes(stick.filePath(QStringLiteral("Дорога.m3u8"))));
            QCOMPARE(read.Entries.size(), 2);
            QVERIFY(read.Entries[0].Present && read.Entries[1].Present);
            QCOMPARE(read.Entries[0].Path,
                     QByteArray(number ? "01 - Группа крови.mp3" : "Группа крови.mp3"));
            QCOMPARE(DecodeForDisplay(read.Entries[1].Title), QStringLiteral("Аквариум — Город"));
            QCOMPARE(read.Entries[0].Duration, 285);
            QCOMPARE(read.Entries[1].Duration, -1);
        }
        // The bytes and the modification time to the millisecond are joined for each file, so a
        // rewrite with identical content would still show up as a change.
        QMap<QString, QByteArray> before;
        for (const QString &f : files)
            before[f] =
                Read(stick.filePath(f)) +
                QFileInfo(stick.filePath(f)).lastModified().toString(Qt::ISODateWithMs).toUtf8();
        boxes.texts.clear();
        // The playlist is opened again because Copy is disabled after the first copy.
        Form1.OpenPlaylist(TestPathBytes(fx.playlist));
        QVERIFY(CopyTo(Form1, fx.Path(QStringLiteral("stick"))));
        // The second copy into the same stick must show only the summary and no question.
        QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
        for (const QString &f : files)
            QCOMPARE(Read(stick.filePath(f)) + QFileInfo(stick.filePath(f))
                                                   .lastModified()
                                                   .toString(Qt::ISODateWithMs)
                                                   .toUtf8(),
                     before[f]);
    }

    // «Латинские имена файлов» and, where the build converts, «Имена из тегов», «Теги для
    // старых магнитол» and «Выравнивать громкость» with its target: set in the dialog, kept,
    // and the copy's names in Latin letters.
    void latinNamesFromTheWindow()
    {
        Fixture fx;
        fx.List("Аквариум — Город");
        {
            TForm1 Form1;
            Form1.show();
            bool tagsOffered = false;
            auto done = WhenModal<TOptionsDialog>([&](TOptionsDialog *d) {
                // Latin names and numbering are turned on in every build. The conversion controls
                // are set only when the dialog has a conversion group.
                d->findChild<QCheckBox *>(QStringLiteral("latinNamesCheck"))->setChecked(true);
                d->findChild<QCheckBox *>(QStringLiteral("numberCheck"))->setChecked(true);
                // A null ConvertGroup means the build has no conversion. tagsOffered is then set
                // true below so that the combined check does not fail.
                if (QWidget *group = d->ConvertGroup()) {
                    auto *tags = group->findChild<QCheckBox *>(QStringLiteral("namesFromTags"));
                    auto *retag = group->findChild<QCheckBox *>(QStringLiteral("retag"));
                    tagsOffered = tags && tags->text() == QStringLiteral("Имена из тегов") &&
                                  retag &&
                                  retag->text() == QStringLiteral("Теги для старых магнитол");
                    tags->setChecked(true);
                    retag->setChecked(true);
                    auto *level = group->findChild<QComboBox *>(QStringLiteral("level"));
                    auto *loudness = group->findChild<QSpinBox *>(QStringLiteral("loudness"));
                    // With the level at "нет", the loudness target must be disabled and start at
                    // -16. Choosing index 2 ("по альбомам") must enable it. It is then set to -14,
                    // and that is kept with Level as "album".
                    tagsOffered = tagsOffered && level && loudness && level->count() == 3 &&
                                  level->itemText(0) == QStringLiteral("нет") &&
                                  level->itemText(1) == QStringLiteral("по трекам") &&
                                  level->itemText(2) == QStringLiteral("по альбомам") &&
                                  !loudness->isEnabled() && loudness->value() == -16;
                    level->setCurrentIndex(2);
                    tagsOffered = tagsOffered && loudness->isEnabled();
                    loudness->setValue(-14);
                } else {
                    tagsOffered = true;
                }
                d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                    ->button(QDialogButtonBox::Ok)
                    ->click();
            });
            QTest::mouseClick(Form1.ButtOptions, Qt::LeftButton);
            QVERIFY(*done && tagsOffered);
            QVERIFY(Form1.CopyOptions().LatinNames);
            MessageBoxes boxes;
            Form1.OpenPlaylist(TestPathBytes(fx.playlist));
            QVERIFY(CopyTo(Form1, fx.Path(QStringLiteral("stick"))));
            QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
            // The fixture's files have no tags: their own names, in Latin letters.
            QCOMPARE(QDir(fx.Path(QStringLiteral("stick"))).entryList(QDir::Files, QDir::Name),
                     (QStringList{QStringLiteral("01 - Gruppa krovi.mp3"),
                                  QStringLiteral("02 - Gorod.mp3")}));
        }
        const QSettings kept = Kept();
        QCOMPARE(kept.value(QStringLiteral("Copy/LatinNames")).toBool(), true);
        // Convert/When is taken as the sign that conversion options were kept. Without it, the
        // other Convert keys are not checked.
        if (kept.contains(QStringLiteral("Convert/When"))) {
            QCOMPARE(kept.value(QStringLiteral("Convert/NamesFromTags")).toBool(), true);
            QCOMPARE(kept.value(QStringLiteral("Convert/Retag")).toBool(), true);
            QCOMPARE(kept.value(QStringLiteral("Convert/Level")).toString(), QStringLiteral("album"));
            QCOMPARE(kept.value(QStringLiteral("Convert/Loudness")).toInt(), -14);
        }
        // A new window must come up with Latin names still on.
        TForm1 next;
        QVERIFY(next.CopyOptions().LatinNames);
    }

    // «Выравнивать громкость» beside a choice that copies files as they are says that those
    // keep their loudness, in a note and in the tooltip; with every file converted it says
    // nothing.
    void levelNoteExplains_data()
    {
        // The rows are indexes into convertWhen: 0, 1 and 2. The note is the text expected in the
        // label. An empty note means the label must stay hidden.
        QTest::addColumn<int>("when");
        QTest::addColumn<QString>("note");
        QTest::newRow("не преобразовывать") << 0 << QStringLiteral("только MP3");
        QTest::newRow("устройство воспроизводит FLAC") << 1 << QStringLiteral("(WMA, FLAC)");
        QTest::newRow("все файлы") << 2 << QString();
    }
    void levelNoteExplains()
    {
        QFETCH(int, when);
        QFETCH(QString, note);
        TForm1 Form1;
        Form1.show();
        bool offered = false, said = false;
        auto done = WhenModal<TOptionsDialog>([&](TOptionsDialog *d) {
            if (QWidget *group = d->ConvertGroup()) {
                offered = true;
                // plays_flac is checked in every row, so in row 1 FLAC files are among those
                // copied as they are, which is why "(WMA, FLAC)" is expected.
                group->findChild<QCheckBox *>(QStringLiteral("plays_flac"))->setChecked(true);
                group->findChild<QComboBox *>(QStringLiteral("convertWhen"))->setCurrentIndex(when);
                auto *level = group->findChild<QComboBox *>(QStringLiteral("level"));
                auto *label = group->findChild<QLabel *>(QStringLiteral("levelNote"));
                // The label must be hidden while the level is still at its first choice.
                said = label && label->isHidden();
                level->setCurrentIndex(1);
                // Trace for row 0: after picking "по трекам", the label must be visible, contain
                // "только MP3", and its full text must appear in the level box's tooltip. Row 2
                // needs the label still hidden.
                said =
                    said && (note.isEmpty() ? label->isHidden()
                                            : !label->isHidden() && label->text().contains(note) &&
                                                  level->toolTip().contains(label->text()));
            }
            // Cancel is used so the choices made here are never kept.
            d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                ->button(QDialogButtonBox::Cancel)
                ->click();
        });
        QTest::mouseClick(Form1.ButtOptions, Qt::LeftButton);
        QVERIFY(*done);
        // The skip comes only after the dialog has been answered and closed, so no modal is left
        // open.
        if (!offered)
            QSKIP("the build does not convert");
        QVERIFY(said);
    }

    // «Устройство воспроизводит» is offered only where it decides something, not with «все
    // файлы»; and «Теги для старых магнитол» does not promise the sound unchanged, which
    // leveling changes.
    void convertGroupOffersWhatCounts_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<bool>("playsOffered");
        QTest::newRow("не преобразовывать") << 0 << true;
        QTest::newRow("только то, что устройство не воспроизводит") << 1 << true;
        QTest::newRow("все файлы") << 2 << false;
    }
    void convertGroupOffersWhatCounts()
    {
        QFETCH(int, when);
        QFETCH(bool, playsOffered);
        ConversionSettings conversion;
        // The dialog is built directly, with default copy options and its own ConversionSettings,
        // without a window.
        TOptionsDialog dialog({}, nullptr, &conversion);
        QWidget *group = dialog.ConvertGroup();
        if (!group)
            QSKIP("a build without conversion has no such group");
        dialog.show();
        auto *whenBox = group->findChild<QComboBox *>(QStringLiteral("convertWhen"));
        QVERIFY(whenBox);
        // Rows 0 and 2 first go to the other end (2, then 0) and then to the row's index. Row 1
        // sets index 1 both times.
        whenBox->setCurrentIndex(2 - when); // a change to the row's choice, whatever was kept
        whenBox->setCurrentIndex(when);
        const QList<QCheckBox *> plays =
            group->findChildren<QCheckBox *>(QRegularExpression(QStringLiteral("^plays_")));
        QCOMPARE(plays.size(), 8);
        for (QCheckBox *box : plays)
            QVERIFY2(box->isEnabled() == playsOffered, qPrintable(box->objectName()));
        // The retag tooltip must not promise unchanged sound, and it must mention the leveling.
        const QString tip = group->findChild<QCheckBox *>(QStringLiteral("retag"))->toolTip();
        QVERIFY2(!tip.contains(QStringLiteral("звук не меняется")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("выравнивается громкость")), qPrintable(tip));
    }

    // A title that Windows-1251 cannot hold: said before the folder is asked for, nothing is
    // copied, and Copy stays for another form.
    void m3uRefusal()
    {
        Fixture fx;
        fx.List("Sigur Rós — Hoppípolla");
        TForm1 Form1;
        Form1.show();
        // The playlist is on with the M3U form, which is the case where the third entry's title is
        // refused.
        QVERIFY(SetOptions(Form1, true, true, false));
        Form1.OpenPlaylist(TestPathBytes(fx.playlist));
        MessageBoxes boxes;
        bool browsed = false;
        // The chooser's handler only records that it appeared and rejects it; the test then
        // expects it never ran.
        auto browser = WhenModal<QFileDialog>(
            [&](QFileDialog *d) {
                browsed = true;
                d->reject();
            },
            300);
        QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
        // The single message names the third entry's title and its place, and points to M3U8.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("«Sigur Rós — Hoppípolla» (запись 3")),
                 qPrintable(boxes.texts[0]));
        QVERIFY(boxes.texts[0].contains(QStringLiteral("M3U8")));
        // The wait gives a folder chooser time to appear before browsed is checked.
        QTest::qWait(400);
        QVERIFY(!browsed);
        // Nothing reaches the stick. Copy stays enabled and the pending list remains, so the copy
        // can be retried with another form.
        QVERIFY(QDir(fx.Path(QStringLiteral("stick"))).isEmpty());
        QVERIFY(Form1.ButtCopy->isEnabled());
        QVERIFY(Form1.PendingCopyList().has_value());
    }

    // The dialog, and the window with its five commands and a playlist read, as a person sees
    // them, for the README.
    // An update from the window: the option kept, and before a removal the question with each
    // file in its details; «Обновить» goes on.
    void updateFromTheWindow()
    {
        Fixture fx;
        fx.List("Аквариум — Город");
        TForm1 Form1;
        Form1.show();
        auto set = WhenModal<TOptionsDialog>([](TOptionsDialog *d) {
            // Numbering and updating are both turned on and accepted. The kept Copy/Update key is
            // checked right after.
            d->findChild<QCheckBox *>(QStringLiteral("numberCheck"))->setChecked(true);
            d->findChild<QCheckBox *>(QStringLiteral("updateCheck"))->setChecked(true);
            d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
        QTest::mouseClick(Form1.ButtOptions, Qt::LeftButton);
        QVERIFY(*set);
        QVERIFY(Kept().value(QStringLiteral("Copy/Update")).toBool());
        const QString stick = fx.Path(QStringLiteral("stick"));
        {
            MessageBoxes boxes;
            Form1.OpenPlaylist(TestPathBytes(fx.playlist));
            QVERIFY(CopyTo(Form1, stick));
            QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
        }
        QCOMPARE(QDir(stick).entryList(QDir::Files),
                 (QStringList{QStringLiteral("01 - Группа крови.mp3"), QStringLiteral("02 - Город.mp3")}));
        // The playlist is rewritten with only its first entry, so "02 - Город.mp3" in the stick is
        // no longer listed, and the update has to ask before removing it.
        Write(fx.playlist, "#EXTM3U\n#EXTINF:285,Кино — Группа крови\nmusic/Группа крови.mp3\n");
        Form1.OpenPlaylist(TestPathBytes(fx.playlist));
        QString details, buttons;
        const QString shots = qEnvironmentVariable("LISTHAULER_BUILD_DIR", QDir::currentPath()) +
                              QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // This handler takes only the box named updateQuestion, which MessageBoxes leaves alone.
        // It records the details and the button texts, saves a picture of the box, and presses the
        // button named updateButton so the update goes on.
        auto asked = WhenModal<QMessageBox>(
            [&](QMessageBox *box) {
                details = box->detailedText();
                for (QAbstractButton *b : box->buttons())
                    buttons += b->text() + QLatin1Char(' ');
                box->grab().save(shots + QStringLiteral("/update-question.png"));
                box->findChild<QPushButton *>(QStringLiteral("updateButton"))->click();
            },
            60000,
            [](QMessageBox *box) { return box->objectName() == QLatin1String("updateQuestion"); });
        // Created after the question's handler, so it records the summary that follows the answer.
        MessageBoxes boxes;
        QVERIFY(CopyTo(Form1, stick));
        QVERIFY(*asked);
        // The question's details must name the file to be removed, and its buttons must offer both
        // «Обновить» and «Отмена».
        QVERIFY2(details.contains(QStringLiteral("02 - Город.mp3")), qPrintable(details));
        QVERIFY2(buttons.contains(QStringLiteral("Обновить")) && buttons.contains(QStringLiteral("Отмена")),
                 qPrintable(buttons));
        QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
        // After the update, only the entry still listed remains in the stick.
        QCOMPARE(QDir(stick).entryList(QDir::Files), QStringList{QStringLiteral("01 - Группа крови.mp3")});
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LISTHAULER_BUILD_DIR", QDir::currentPath()) +
                            QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(dir));
        ConversionSettings conversion;
        // The dialog is shown with all four option fields set, so the picture shows them switched
        // on.
        TOptionsDialog dialog({true, true, PlaylistForm::M3u8, true}, nullptr, &conversion);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(dir + QStringLiteral("/options-dialog.png")));

        Fixture fx;
        // The six-entry playlist mixes a relative path, an absolute one built from the music
        // folder and one with a backslash separator. Two entries (05 and 06) name files that are
        // never written, and the third panel is expected to read 2.
        Write(fx.Path(QStringLiteral("music/01 Кино — Группа крови.mp3")), "k");
        Write(fx.Path(QStringLiteral("music/02 ДДТ — Осень.mp3")), "d");
        Write(fx.Path(QStringLiteral("music/03 Аквариум — Город золотой.mp3")), "a");
        Write(fx.Path(QStringLiteral("music/04 Наутилус — Прогулки по воде.mp3")), "n");
        Write(fx.playlist,
              "#EXTM3U\n#EXTINF:285,Кино — Группа крови\nmusic/01 Кино — Группа крови.mp3\n"
              "#EXTINF:201,ДДТ — Осень\nmusic/02 ДДТ — Осень.mp3\n"
              "#EXTINF:187,Алиса — Трасса Е-95\nmusic/05 Алиса — Трасса Е-95.mp3\n"
              "#EXTINF:224,Аквариум — Город золотой\n" +
                  TestPathBytes(fx.Path(QStringLiteral("music"))) +
                  "/03 Аквариум — Город золотой.mp3\n"
                  "#EXTINF:240,Наутилус — Прогулки по воде\n"
                  "music\\04 Наутилус — Прогулки по воде.mp3\n"
                  "#EXTINF:250,Чайф — Аргентина\nmusic/06 Чайф — Аргентина.mp3\n");
        TForm1 Form1;
        Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form1));
        Form1.OpenPlaylist(TestPathBytes(fx.playlist));
        QCOMPARE(Form1.Panel3->text(), QStringLiteral("2"));
        QVERIFY(Form1.grab().save(dir + QStringLiteral("/window-loaded.png")));
    }

    // An album image's sheet in the window: its tracks, one of them a data track.
    void sheetScreenshot()
    {
        const QString dir = qEnvironmentVariable("LISTHAULER_BUILD_DIR", QDir::currentPath()) +
                            QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(dir));
        Fixture fx;
        // The sheet names a .wav, while only a .flac is written beside it. The sheet also names a
        // BINARY data file with a MODE1/2352 track. The third panel is expected to read 1.
        Write(fx.Path(QStringLiteral("music/Кино - Группа крови.flac")), "f");
        const QString sheet = fx.Path(QStringLiteral("music/Кино - Группа крови.cue"));
        Write(sheet, "PERFORMER \"Кино\"\nTITLE \"Группа крови\"\n"
                     "FILE \"Кино - Группа крови.wav\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"Группа крови\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Закрой за мной дверь\"\n"
                     "    INDEX 00 04:43:10\n    INDEX 01 04:45:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Война\"\n    INDEX 01 08:59:40\n"
                     "  TRACK 04 AUDIO\n    TITLE \"Спокойная ночь\"\n    INDEX 01 13:00:12\n"
                     "FILE \"data.bin\" BINARY\n  TRACK 05 MODE1/2352\n    INDEX 01 00:00:00\n");
        TForm1 Form1;
        Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form1));
        Form1.OpenPlaylist(TestPathBytes(sheet));
        QCOMPARE(Form1.Panel3->text(), QStringLiteral("1"));
        QVERIFY(Form1.grab().save(dir + QStringLiteral("/window-sheet.png")));
    }
};

int main(int argc, char **argv)
{
    // The options kept by these tests go to a folder of their own.
    QTemporaryDir config;
    // The variable is set before the application object exists, and config is declared first, so
    // the folder outlives the application and is removed only after it.
    qputenv("XDG_CONFIG_HOME", TestPathBytes(config.path()));
    TApplication app(argc, argv);
    TestOptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_options.moc"
