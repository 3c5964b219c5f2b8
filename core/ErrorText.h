#pragma once
// Russian wording of system errors, shared by the reader, the copy engine and both front ends,
// so that every message a person sees names the file and the reason the same way.
#include <QByteArray>
#include <QString>

// A short Russian phrase for every errno that reading a playlist or copying can meet;
// «системная ошибка N» for any other, never the C library's English text.
QString SystemErrorText(int err);

// «<what> «<file>»: <reason>», e.g. «Не удалось открыть файл «/home/u/a.m3u»: нет доступа».
// The file name is bytes as the file system knows it; it is decoded only for display.
QString FileErrorText(const QString &what, const QByteArray &fileName, int err);
// The same with a reason of the program's own, e.g. «это не обычный файл».
QString FileErrorText(const QString &what, const QByteArray &fileName, const QString &reason);
