#pragma once
// Text in Latin letters for car stereos that show nothing else: the ID3v1 tag in Latin-1 and
// file names on request. Russian is romanised by BGN/PCGN in its ASCII form, so that ж, щ, я
// and ю keep their sounds («Жук» → «Zhuk», «щука» → «shchuka»); Latin letters lose their
// diacritics («Éte» → «Ete»). A table of our own rather than ICU's: the Windows build has no ICU.
#include <QString>

// Cyrillic romanised and Latin letters without diacritics; every other character as it was.
// The ASCII form of BGN/PCGN: е and ё are «ye» at the start of a word and after a vowel, й,
// ъ or ь, and «e» elsewhere (the diaeresis dropped); ь is «'» and ъ «"»; the optional middle
// dot is left out. A capital's digraph is «Zh» before a small letter, «ZH» otherwise.
QString LatinLetters(const QString &text);

// LatinLetters for a file name: ъ becomes «'» too, since «"» is not allowed on FAT.
QString LatinFileName(const QString &name);
