#pragma once
// Real audio for the conversion tests, made by the ffmpeg and sox programs, and readers of what
// a conversion wrote: ffprobe's view of it, its ID3v2.3 frames and its ID3v1 tag.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace fixtures {

#ifdef Q_OS_WIN
// Under Wine the tools are this machine's Linux programs, which a Windows program cannot wait
// for: scripts/windows/tool-bridge.py runs them on the test's behalf, asked through files in
// the folder LISTHAULER_TOOL_BRIDGE names.
inline QString ToolBridge()
{
    return qEnvironmentVariable("LISTHAULER_TOOL_BRIDGE");
}

inline QString MissingTools()
{
    const QString bridge = ToolBridge();
    return !bridge.isEmpty() && QFileInfo(bridge).isDir()
               ? QString()
               : QStringLiteral("needs ffmpeg, ffprobe and sox through scripts/windows/"
                                "tool-bridge.py (LISTHAULER_TOOL_BRIDGE), as run-tests.sh runs it");
}

// The tool's exit code, its standard output and error; -1 when it gave no answer.
inline int RunTool(const QString &program, const QStringList &args, QByteArray *out,
                   QByteArray *err)
{
    // Unique among every test process of the run: Wine hands out the same process ids again
    // soon, and a request under a name already answered would wait for ever.
    static const quint64 run = QRandomGenerator::system()->generate64();
    static std::atomic<int> count{0};
    const QString base = ToolBridge() + QStringLiteral("/%1-%2-%3-%4")
                                            .arg(program)
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(run, 16, 16, QLatin1Char('0'))
                                            .arg(++count);
    QJsonObject request{{QStringLiteral("program"), program},
                        {QStringLiteral("args"), QJsonArray::fromStringList(args)},
                        {QStringLiteral("cwd"), QDir::currentPath()}};
    {
        QFile f(base + QStringLiteral(".tmp"));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(QJsonDocument(request).toJson()) < 0)
            return -1;
    }
    if (!QFile::rename(base + QStringLiteral(".tmp"), base + QStringLiteral(".req")))
        return -1;
    // The answer's last file is renamed into place whole when the tool has finished.
    QDeadlineTimer deadline(600000);
    while (!QFileInfo::exists(base + QStringLiteral(".done"))) {
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(10);
    }
    const auto take = [&base](const char *suffix) {
        QFile f(base + QLatin1String(suffix));
        const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        f.remove();
        return data;
    };
    *out = take(".out");
    *err = take(".err");
    bool ok = false;
    const int code = take(".done").trimmed().toInt(&ok);
    QFile::remove(base + QStringLiteral(".req"));
    return ok ? code : -1;
}
#else
// Empty when ffmpeg, ffprobe and sox are all there, else what is missing.
inline QString MissingTools()
{
    QStringList missing;
    for (const char *tool : {"ffmpeg", "ffprobe", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    }
    return missing.isEmpty() ? QString()
                             : QStringLiteral("needs %1 on PATH").arg(missing.join(u", "));
}

// The tool's exit code, its standard output and error; -1 when it did not finish.
inline int RunTool(const QString &program, const QStringList &args, QByteArray *out,
                   QByteArray *err)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    const bool finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    *out = p.readAllStandardOutput();
    *err = p.readAllStandardError();
    return finished ? p.exitCode() : -1;
}
#endif

// Runs a tool; its output (standard output, then error) on failure, for the test's message.
inline bool Run(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QByteArray out, err;
    const bool ok = RunTool(program, args, &out, &err) == 0;
    if (output)
        *output = QByteArray(out + err);
    else if (!ok)
        qWarning("%s failed: %s", qPrintable(program), QByteArray(out + err).constData());
    return ok;
}

// ffmpeg -v error -y ARGS...
inline bool Ffmpeg(const QStringList &args)
{
    return Run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                           QStringLiteral("error"), QStringLiteral("-y")} +
                   args);
}

// A two-second tone: `input` are lavfi source options, `output` the encoding and the file.
inline bool Tone(const QString &path, const QStringList &output, int rate = 44100,
                 double seconds = 2)
{
    return Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                                  .arg(rate)
                                  .arg(seconds)} +
                  output + QStringList{path});
}

// Both channels following `expression` of the time t in seconds (ffmpeg's aevalsrc), encoded by
// `output` into the file.
inline bool Waveform(const QString &path, const QString &expression, const QStringList &output,
                     int rate = 44100, int seconds = 8)
{
    return Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("aevalsrc='%1|%1':s=%2:d=%3")
                                  .arg(expression)
                                  .arg(rate)
                                  .arg(seconds)} +
                  output + QStringList{path});
}

inline QJsonObject Probe(const QString &path)
{
    QByteArray json;
    if (!Run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
              QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path},
             &json))
        return {};
    return QJsonDocument::fromJson(json).object();
}

inline QJsonObject FirstStream(const QJsonObject &probe, const QString &type)
{
    for (const auto &s : probe.value(u"streams").toArray()) {
        if (s.toObject().value(u"codec_type").toString() == type)
            return s.toObject();
    }
    return {};
}

inline double Seconds(const QJsonObject &probe)
{
    return probe.value(u"format").toObject().value(u"duration").toString().toDouble();
}

inline QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size of the ID3v2 tag with its header, 0 when the file does not start with one.
inline qsizetype Id3v2Size(const QByteArray &file)
{
    if (file.size() < 10 || !file.startsWith("ID3"))
        return 0;
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(file[i]) & 0x7F);
    return 10 + size;
}

// The frames of an ID3v2.3 tag by their identifier, each frame's payload; APIC once only.
inline QHash<QByteArray, QByteArray> Id3v2Frames(const QByteArray &file)
{
    QHash<QByteArray, QByteArray> frames;
    const qsizetype end = std::min(Id3v2Size(file), file.size());
    for (qsizetype at = 10; at + 10 <= end;) {
        const QByteArray id = file.mid(at, 4);
        if (id[0] == '\0')
            break;
        const qsizetype size = (qsizetype(uchar(file[at + 4])) << 24) |
                               (uchar(file[at + 5]) << 16) | (uchar(file[at + 6]) << 8) |
                               uchar(file[at + 7]);
        frames.insert(id, file.mid(at + 10, size));
        at += 10 + size;
    }
    return frames;
}

// A text frame's text: encoding 1 is UTF-16 with a byte-order mark, 0 Latin-1.
inline QString FrameText(const QByteArray &payload)
{
    if (payload.isEmpty())
        return {};
    QByteArray body = payload.mid(1);
    if (payload[0] == '\x01' && body.startsWith("\xff\xfe")) {
        body = body.mid(2);
        QString s(reinterpret_cast<const QChar *>(body.constData()), body.size() / 2);
        return s.left(s.indexOf(QChar(0)) < 0 ? s.size() : s.indexOf(QChar(0)));
    }
    return QString::fromLatin1(
        body.left(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0')));
}

// The picture bytes of an APIC frame written with Latin-1 description.
inline QByteArray ApicPicture(const QByteArray &payload)
{
    const qsizetype mimeEnd = payload.indexOf('\0', 1);
    if (mimeEnd < 0 || mimeEnd + 2 >= payload.size())
        return {};
    const qsizetype descriptionEnd = payload.indexOf('\0', mimeEnd + 2);
    return descriptionEnd < 0 ? QByteArray() : payload.mid(descriptionEnd + 1);
}

// A 30-byte ID3v1 field without its padding.
inline QByteArray Id3v1Field(const QByteArray &file, int offset, int size = 30)
{
    const QByteArray tag = file.right(128);
    QByteArray field = tag.mid(offset, size);
    return field.left(field.indexOf('\0') < 0 ? field.size() : field.indexOf('\0'));
}

// FFmpeg's own EBU R128 meter (the ebur128 filter), independent of the program's libebur128:
// the integrated loudness in LUFS and the true peak in dBTP, or NaN when it says nothing.
struct R128 {
    double lufs = qQNaN(), peakDb = qQNaN();
};
inline R128 MeasureR128(const QString &path)
{
    QByteArray text;
    R128 r;
    if (!Run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
              QStringLiteral("-i"), path, QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"),
              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
             &text))
        return r;
    const QByteArray summary = text.mid(text.lastIndexOf("Summary:"));
    const auto value = [&summary](const char *label) {
        const qsizetype at = summary.indexOf(label);
        if (at < 0)
            return qQNaN();
        bool ok = false;
        const double v = summary.mid(at + qstrlen(label)).trimmed().split(' ').value(0).toDouble(&ok);
        return ok ? v : qQNaN();
    };
    r.lufs = value("I:");
    r.peakDb = value("Peak:");
    return r;
}

// The files played one after another (as an album is), measured as one by FFmpeg's ebur128.
inline R128 MeasureJoinedR128(const QStringList &paths)
{
    QStringList args;
    QString inputs;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        args << QStringLiteral("-i") << paths[i];
        inputs += QStringLiteral("[%1:a]").arg(i);
    }
    const QString joined = paths.value(0) + QStringLiteral(".joined.wav");
    args << QStringLiteral("-filter_complex")
         << inputs + QStringLiteral("concat=n=%1:v=0:a=1").arg(paths.size()) << joined;
    if (!Ffmpeg(args))
        return {};
    const R128 r = MeasureR128(joined);
    QFile::remove(joined);
    return r;
}

// The decoded samples of a file as 32-bit floats, interleaved, by the ffmpeg program.
inline QByteArray DecodedFloats(const QString &path)
{
    QByteArray out, err;
    RunTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
             QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("f32le"),
             QStringLiteral("-")},
            &out, &err);
    return out;
}

} // namespace fixtures
