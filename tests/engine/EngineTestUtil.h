#pragma once
// The copy tests' fixture: a source and a destination folder of their own for every test, files
// of chosen content, and checks on what a destination folder holds. The observer the tests
// script is tests/ScriptedObserver.h's; files are written with tests/TestSystem.h's WriteFile.
#include "engine/CopyEngine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "tests/ScriptedObserver.h"
#include "tests/TestSystem.h"

inline QByteArray B(const QString &path)
{
    return TestPathBytes(path);
}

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
