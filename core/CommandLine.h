#pragma once
// A program's arguments for QCommandLineParser, with the bytes of every argument kept. The
// parser works on QString, but a Linux file name is any bytes, and one that is not valid UTF-8
// would come back changed. Such an argument reaches the parser with a tag naming its place,
// so a positional argument hands back exactly the bytes that were typed.
#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// The arguments argv[0], …, argv[argc - 1] as bytes. On Linux they are argv itself. On Windows
// argv holds them in the ANSI code page, which turns what it cannot hold into '?': they come
// from the wide command line instead, as UTF-8.
QList<QByteArray> SystemArguments(int argc, char *const *argv);

class CommandLine {
public:
    // `program` stands in for argv[0]; argv holds argc arguments after it.
    CommandLine(const QString &program, int argc, char *const *argv);

    // What the parser is given: the program, then one string per argument.
    const QStringList &Arguments() const { return strings_; }
    QStringList &Arguments() { return strings_; }

    // The bytes of an argument as the parser returns it (a positional argument or a value).
    QByteArray Bytes(const QString &argument) const;
    // An argument as a person reads it, for messages.
    QString Text(const QString &argument) const;

    // Why the parser refused the arguments, in Russian, naming the option as it was typed.
    QString ErrorText(const QCommandLineParser &parser) const;

private:
    QList<QByteArray> bytes_;
    QStringList strings_;
};
