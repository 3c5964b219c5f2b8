// «Устройство» in «Параметры»: a profile fills the values, a changed value makes the limits
// «Свой», and what the group shows is what it gives.
#include "app/DeviceGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

// Works the group through its child widgets, found by object name, as a person would see and
// change them.
class TestDeviceGroup : public QObject {
    Q_OBJECT
private slots:
    void profileThenOwnValue()
    {
        // Default-constructed limits are expected to show the «USB-флешка» profile, with the files
        // spin box at its special value.
        DeviceGroup group(DeviceLimits{});
        auto *profile = group.findChild<QComboBox *>(QStringLiteral("profile"));
        auto *files = group.findChild<QSpinBox *>(QStringLiteral("filesPerFolder"));
        QVERIFY(profile && files);
        QCOMPARE(profile->currentText(), QStringLiteral("USB-флешка"));
        // text() rather than value(): a QSpinBox shows its special value text in place of the
        // number when the value is at its minimum.
        QCOMPARE(files->text(), QStringLiteral("без ограничения"));

        const int stereo = profile->findText(QStringLiteral("Магнитола с ограничением 255 файлов"));
        QVERIFY(stereo >= 0);
        profile->setCurrentIndex(stereo);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted by hand for the group to apply the profile.
        emit profile->activated(stereo);
        QCOMPARE(files->value(), 255);
        // The whole limits are compared with the profile's, so every field follows the choice, not
        // only filesPerFolder.
        QCOMPARE(group.Limits(), FindDeviceProfile(QStringLiteral("stereo-255"))->limits);

        // Typed, as a person does it: the profile becomes the person's own.
        auto *edit = files->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Without selectAll the digits would be added to «255» instead of replacing it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("512"));
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(files->value(), 512);
        QCOMPARE(profile->currentText(), QStringLiteral("Свой"));
        QCOMPARE(group.Limits().filesPerFolder, 512);
    }

    void everyValueRoundTrips()
    {
        // Starting from a profile and changing two fields leaves limits that no profile holds, so
        // the combo is expected to show «Свой».
        DeviceLimits limits = FindDeviceProfile(QStringLiteral("old-stereo"))->limits;
        limits.nameLength = 20;
        limits.fileSystems = Fat32 | ExFat;
        DeviceGroup group(limits);
        QCOMPARE(group.Limits(), limits);
        QCOMPARE(group.findChild<QComboBox *>(QStringLiteral("profile"))->currentText(),
                 QStringLiteral("Свой"));
        // The NTFS box stays clear because only Fat32 and ExFat are in the flags.
        QVERIFY(!group.findChild<QCheckBox *>(QStringLiteral("ntfs"))->isChecked());
        // Setting default limits back brings the special text «без ограничения» and IsNone().
        group.SetLimits(DeviceLimits{});
        QCOMPARE(group.findChild<QSpinBox *>(QStringLiteral("nameLength"))->text(),
                 QStringLiteral("без ограничения"));
        QVERIFY(group.Limits().IsNone());
    }
};

QTEST_MAIN(TestDeviceGroup)
#include "tst_device_group.moc"
