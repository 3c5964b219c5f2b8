#pragma once
// The copy tests' fixture: a source and a destination folder of their own for every test, an
// observer that answers the engine's questions from a script and keeps them, files with chosen
// content and times, and checks on what a destination folder holds.
#include "engine/CopyEngine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "tests/TestSystem.h"

inline QByteArray B(const QString &path)
{
    return TestPathBytes(path);
}

// Answers each question with the next scripted answer, and keeps the questions. With no
// answer left a clash or an error cancels the copy (unless `unansweredError` says otherwise)
// and FAT names are answered with `fatNames`.
class ScriptedObserver : public CopyObserver {
public:
    QList<ClashAnswer> clashAnswers;
    QList<ErrorAnswer> errorAnswers;
    ErrorAnswer unansweredError = ErrorAnswer::Cancel;
    QList<ClashQuestion> clashes;
    QList<ErrorQuestion> errors;
    bool lowSpace = false, fatTooLarge = false;
    FatNameAnswer fatNames = FatNameAnswer::Cancel;
    int fatQuestions = 0, spaceQuestions = 0;
    int cancelAtCheck = -1; // cancel on this call of CancelRequested (1-based)
    int checks = 0;
    std::function<void()> onCopyingStarts;
    std::function<void()> onError;
    std::function<void(int)> onCheck; // with the number of the check, before each block

    void Progress(const CopyProgress &p) override
    {
        if (p.phase == CopyProgress::Copying && p.fileIndex == 0 && onCopyingStarts)
            onCopyingStarts();
    }
    bool CancelRequested() override
    {
        ++checks;
        if (onCheck)
            onCheck(checks);
        return checks == cancelAtCheck;
    }
    ClashAnswer AskClash(const ClashQuestion &q) override
    {
        clashes.append(q);
        return clashAnswers.isEmpty() ? ClashAnswer::Cancel : clashAnswers.takeFirst();
    }
    ErrorAnswer AskError(const ErrorQuestion &q) override
    {
        errors.append(q);
        if (onError)
            onError();
        return errorAnswers.isEmpty() ? unansweredError : errorAnswers.takeFirst();
    }
    bool AskLowSpace(const SpaceQuestion &) override { return ++spaceQuestions, lowSpace; }
    bool AskFatTooLarge(const QList<QByteArray> &) override { return ++fatQuestions, fatTooLarge; }
    FatNameAnswer AskFatNames(const QList<QByteArray> &) override
    {
        return ++fatQuestions, fatNames;
    }
};

// A fresh source folder and destination folder for each test (Next() from the test's init()),
// under one temporary folder for the whole test case.
class EngineFolders {
public:
    // The folders of the next test.
    void Next()
    {
        ++round_;
        src_ = tmp_.filePath(QStringLiteral("src%1").arg(round_));
        dst_ = tmp_.filePath(QStringLiteral("dst%1").arg(round_));
        QDir().mkpath(src_);
        QDir().mkpath(dst_);
    }

    QString S(const QString &name) const { return src_ + QLatin1Char('/') + name; }
    QString D(const QString &name) const { return dst_ + QLatin1Char('/') + name; }
    QList<QByteArray> Sources(const QStringList &names) const
    {
        QList<QByteArray> list;
        for (const QString &n : names)
            list.append(B(S(n)));
        return list;
    }
    // The named sources copied into the destination folder.
    CopyReport Copy(const QStringList &names, CopyObserver &observer,
                    CopyOptions options = {}) const
    {
        return CopyFiles(Sources(names), B(dst_), observer, options);
    }

protected:
    QTemporaryDir tmp_;
    QString src_, dst_;
    int round_ = 0; // the number of the test, for other names of its own under tmp_
};

inline QByteArray Pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
    return bytes;
}

inline void WriteFile(const QString &path, const QByteArray &content, qint64 mtime = 0)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    f.close();
    if (mtime)
        SetFileTimes(TestPathBytes(path), mtime);
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry of the folder, hidden ones too, in the order the file system lists them.
inline QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

inline QStringList SortedEntries(const QString &dir)
{
    QStringList list = Entries(dir);
    list.sort();
    return list;
}
