// What the check before a copy learns of the stick: its file system as the device sees it, and
// how many files and folders the device will count on it, on file systems mounted here.
#include "engine/fs/Volume.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace rel;

namespace {

// Makes a 40 MiB image file (40 << 20 bytes) and formats it with mkfs.vfat at the given FAT width.
// It returns an empty string on success. Otherwise it returns a message: either the image could
// not be made, or mkfs.vfat failed or ran past 60 seconds, in which case the tool's output is
// included.
QString MakeFat(const QByteArray &image, const QString &width)
{
    QFile f(QFile::decodeName(image));
    if (!f.open(QIODevice::WriteOnly) || !f.resize(40 << 20))
        return QStringLiteral("cannot make ") + f.fileName();
    f.close();
    QProcess p;
    // Error output is merged into standard output, so readAll() below carries mkfs.vfat's
    // complaint into the message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/sbin/mkfs.vfat"), {QStringLiteral("-F"), width, f.fileName()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("mkfs.vfat: ") + QString::fromLocal8Bit(p.readAll());
    return {};
}

// The FAT's width as its boot sector names it, read from the image, not through the driver.
QString WidthOnImage(const QByteArray &image)
{
    QFile f(QFile::decodeName(image));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The boot sector is the image's first 512 bytes. If the image is shorter, the slices below
    // come out short and the comparison in the test fails.
    const QByteArray sector = f.read(512);
    // FAT32 keeps its type label at offset 82, while FAT12 and FAT16 keep theirs at 54. So a FAT16
    // image gives "FAT16" from the second read.
    if (sector.mid(82, 5) == "FAT32")
        return QStringLiteral("FAT32");
    return QString::fromLatin1(sector.mid(54, 5));
}

} // namespace

class TestVolume : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SweepStaleMounts(); }

    void fatWidth_data()
    {
        QTest::addColumn<QString>("width");
        QTest::newRow("FAT32") << "32";
        QTest::newRow("FAT16") << "16";
    }
    // Runs once per data row. The test checks that VolumeOf agrees both with the label mkfs.vfat
    // wrote on the image and with the width asked for. A mismatch with either one fails the test.
    void fatWidth()
    {
        QFETCH(QString, width);
        if (const QString why = CannotMountFat(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray root = MountRoot() + "/width" + width.toLatin1();
        QVERIFY(QDir().mkpath(QFile::decodeName(root + "/m")));
        QString error = MakeFat(root + "/fat.img", width);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto mount = Mount::FatImage(root + "/fat.img", root + "/m", &error);
        QVERIFY2(mount, qPrintable(error));
        QVERIFY(QDir().mkpath(QFile::decodeName(mount->path() + "/Music")));
        // The folder asked about sits below the top of the mount, so VolumeOf has to walk up to
        // report the mount's path as the root.
        const VolumeFacts facts = VolumeOf(mount->path() + "/Music");
        QVERIFY(facts.known);
        QCOMPARE(facts.fileSystem, WidthOnImage(root + "/fat.img"));
        QCOMPARE(facts.fileSystem, QStringLiteral("FAT") + width);
        QCOMPARE(facts.root, mount->path());
        QCOMPARE(facts.partition, 0); // an image without a partition table
    }

    void exfat()
    {
        if (const QString why = ExFatVolume::Cannot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray root = MountRoot() + "/exfat";
        QVERIFY(QDir().mkpath(QFile::decodeName(root + "/m")));
        ExFatVolume volume;
        const QString error = volume.Make(root + "/x.img", root + "/m");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Only the file system name and the root are checked for exFAT. The partition number is
        // not compared here.
        const VolumeFacts facts = VolumeOf(volume.path());
        QCOMPARE(facts.fileSystem, QStringLiteral("exFAT"));
        QCOMPARE(facts.root, volume.path());
    }

    // Every file and folder below the top counts, the user's own too, and nothing of a
    // volume mounted inside it.
    void counts()
    {
        // Builds a tmpfs stick with four folders and six files, a symbolic link to a folder, and a
        // second tmpfs mounted on the inner folder. It then checks the counts taken from the
        // stick's root.
        if (const QString why = CannotMountTmpfs(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray root = MountRoot() + "/counts";
        QString error;
        const auto stick = Mount::Tmpfs(root, 8 << 20, &error);
        QVERIFY2(stick, qPrintable(error));
        const QString top = QFile::decodeName(stick->path());
        for (const char *folder : {"/Music", "/Music/Kino", "/Photo", "/inner"})
            QVERIFY(QDir().mkpath(top + QLatin1String(folder)));
        for (const char *file : {"/a.mp3", "/Music/b.mp3", "/Music/Kino/c.mp3",
                                 "/Music/Kino/d.mp3", "/Music/Kino/e.mp3", "/Photo/f.jpg"}) {
            QFile f(top + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The link points at a folder, yet the expected counts below treat it as one more file and
        // not a fifth folder.
        QVERIFY(QFile::link(top + QStringLiteral("/Photo"), top + QStringLiteral("/link")));
        // Mounted after the stick's files are made, so the file written next lands on the inner
        // volume and must stay out of the count.
        const auto inner = Mount::Tmpfs(stick->path() + "/inner", 1 << 20, &error);
        QVERIFY2(inner, qPrintable(error));
        QFile hidden(top + QStringLiteral("/inner/not-counted.mp3"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));

        const VolumeFacts facts = VolumeOf(stick->path() + "/Music/Kino");
        QCOMPARE(facts.root, stick->path());
        QCOMPARE(facts.fileSystem, QStringLiteral("tmpfs"));
        const VolumeCount count = CountOnVolume(facts.root);
        QCOMPARE(count.files, qint64(7)); // the link is a file to the device
        // The four folders are Music, Music/Kino, Photo and inner. The mount point itself counts,
        // but nothing inside it does.
        QCOMPARE(count.folders, qint64(4));
        // Music/Kino holds c, d and e. The top holds only a.mp3 and the link, so the largest
        // single folder has 3 entries.
        QCOMPARE(count.mostInOneFolder, qint64(3));
        QVERIFY(count.complete);
        // With a second argument of 5, below the 7 files present, the count reports itself
        // incomplete.
        QVERIFY(!CountOnVolume(facts.root, 5).complete);
    }
};

QTEST_GUILESS_MAIN(TestVolume)
#include "tst_volume.moc"
