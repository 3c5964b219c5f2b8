#pragma once
// Small helpers for the copy tests: files with chosen content and times, and checks on what a
// destination folder holds.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "tests/TestSystem.h"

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
