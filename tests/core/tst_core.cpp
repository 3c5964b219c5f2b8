/*
 * Data-driven tests for the core text helpers: display decoding of playlist bytes, transliteration
 * of Cyrillic to Latin, the Windows-1251 code page in both directions, Russian phrases for errno
 * values and how many threads CheckPool uses. Each `_data` slot fills a table of named rows, and
 * QtTest runs the slot of the same name without the suffix once per row, fetching the columns by
 * name. The slots share no state, so they may run in any order.
 */
#include "core/CheckPool.h"
#include "core/Cp1251.h"
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "core/LatinText.h"
#include "tests/TestSystem.h"

#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

class TestCore : public QObject {
    Q_OBJECT
private slots:
    // In the rows of invalid UTF-8 (overlong, truncated, surrogate) the expected text has one
    // character per byte, so a bad sequence is read through the other code page and never dropped
    // or replaced.
    void decodeForDisplay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("Artist - Song") << QStringLiteral("Artist - Song");
        QTest::newRow("utf8") << QByteArray("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f")
                              << QStringLiteral("Песня");
        QTest::newRow("cp1251") << QByteArray("\xcf\xe5\xf1\xed\xff") << QStringLiteral("Песня");
        QTest::newRow("cp1251 yo and quotes")
            << QByteArray("\xa8\xeb\xea\xe0 \xab\xf5\xbb") << QStringLiteral("Ёлка «х»");
        // An overlong encoding of '/' is not UTF-8, so it must not turn into a slash.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("АЇ");
        QTest::newRow("truncated") << QByteArray("a\xd0") << QStringLiteral("aР");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("н\u00A0Ђ");
        QTest::newRow("4-byte") << QByteArray("\xf0\x9f\x8e\xb5") << QStringLiteral("🎵");
        // The explicit length of 3 is needed on both sides, because a literal with an embedded NUL
        // would otherwise stop at it.
        QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
        // An old playlist's Windows-1251 name joined to a UTF-8 folder: each part as it is.
        QTest::newRow("cp1251 name in a utf8 folder")
            << QByteArray("/\xd0\x9c\xd1\x83\xd0\xb7/\xcf\xe5\xf1\xed\xff.mp3")
            << QStringLiteral("/Муз/Песня.mp3");
        // The expected text shows that a backslash splits parts just as a slash does, and each
        // part is decoded on its own.
        QTest::newRow("utf8 name behind a backslash")
            << QByteArray("\xcf\xe5\\\xd0\x9c\xd1\x83") << QStringLiteral("Пе\\Му");
    }
    void decodeForDisplay()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeForDisplay(bytes), text);
    }

    // Every Russian letter after a consonant, small, as a capital before a small letter, in a
    // word of capitals and starting a word (ъ and ь never do): BGN/PCGN in ASCII.
    void russianLetters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("latin");
        const struct {
            const char16_t *letter;
            const char *latin;
        } table[] = {
            {u"а", "a"},  {u"б", "b"},  {u"в", "v"},   {u"г", "g"},    {u"д", "d"},
            {u"е", "e"},  {u"ё", "e"},  {u"ж", "zh"},  {u"з", "z"},    {u"и", "i"},
            {u"й", "y"},  {u"к", "k"},  {u"л", "l"},   {u"м", "m"},    {u"н", "n"},
            {u"о", "o"},  {u"п", "p"},  {u"р", "r"},   {u"с", "s"},    {u"т", "t"},
            {u"у", "u"},  {u"ф", "f"},  {u"х", "kh"},  {u"ц", "ts"},   {u"ч", "ch"},
            {u"ш", "sh"}, {u"щ", "shch"}, {u"ъ", "\""}, {u"ы", "y"},   {u"ь", "'"},
            {u"э", "e"},  {u"ю", "yu"}, {u"я", "ya"},
        };
        // This guards the table: a dropped or duplicated letter would fail here rather than
        // quietly test fewer letters.
        QCOMPARE(std::size(table), size_t(33));
        for (const auto &row : table) {
            const QString small = QString::fromUtf16(row.letter);
            const QString latin = QString::fromLatin1(row.latin);
            // `titled` raises only the first Latin letter, so a capital followed by a small letter
            // gives, for example, "Zh", while in a word of capitals the whole group is raised to
            // "ZH".
            const QString capital = small.toUpper();
            QString titled = latin;
            titled[0] = titled[0].toUpper();
            const QByteArray tag = small.toUtf8();
            // The leading б puts a consonant before the letter, because е and ё read differently
            // after vowels and at a word start. For ж the rows are "бж"→"bzh", "БЖа"→"BZha",
            // "БРЖ"→"BRZH" and "Жом"→"Zhom".
            QTest::newRow(QByteArray(tag + " small").constData()) << u"б" + small << u'b' + latin;
            QTest::newRow(QByteArray(tag + " capital").constData())
                << u"Б" + capital + u"а" << u"B" + titled + u'a';
            QTest::newRow(QByteArray(tag + " in capitals").constData())
                << u"БР" + capital << u"BR" + latin.toUpper();
            // ъ and ь never start a word. е and ё are left out here because at a word start they
            // become "ye", which the rows below check.
            if (small != u"ъ" && small != u"ь" && small != u"е" && small != u"ё")
                QTest::newRow(QByteArray(tag + " starting a word").constData()) << capital + u"ом" << titled + u"om";
        }
        QTest::newRow("е at the start") << QStringLiteral("ель Ель ЕЛЬ") << QStringLiteral("yel' Yel' YEL'");
        QTest::newRow("ё at the start") << QStringLiteral("ёж Ёлка") << QStringLiteral("yezh Yelka");
        // "майе"→"mayye": й gives "y", and the е after it gives "ye".
        QTest::newRow("е after vowels, й, ъ, ь")
            << QStringLiteral("поет майе подъезд бьет её")
            << QStringLiteral("poyet mayye pod\"yezd b'yet yeye");
        QTest::newRow("the sentence that lost its sounds")
            << QStringLiteral("Жук щука чай юла яхта цапля шум")
            << QStringLiteral("Zhuk shchuka chay yula yakhta tsaplya shum");
        // A letter written with several Latin letters is all capitals inside a capitalised word,
        // and also when it stands alone as a capital, as "Ж." → "ZH." shows.
        QTest::newRow("words in capitals") << QStringLiteral("ЩУКА и ЖЖ, Ж.")
                                           << QStringLiteral("SHCHUKA i ZHZH, ZH.");
        QTest::newRow("Ukrainian and Belarusian letters")
            << QStringLiteral("Їжак, Європа, ґанок, Мінськ, ўсё")
            << QStringLiteral("Yizhak, Yevropa, ganok, Mins'k, wse");
        // Marks are stripped, and ligatures and ß expand into several letters (Æ→AE, ß→ss, ﬁ→fi).
        QTest::newRow("Latin letters lose their marks")
            << QStringLiteral("Éte Ørsted Æble ß Łódź ﬁn")
            << QStringLiteral("Ete Orsted AEble ss Lodz fin");
        QTest::newRow("other scripts as they are") << QStringLiteral("中 Ωμέγα")
                                                   << QStringLiteral("中 Ωμέγα");
    }
    void russianLetters()
    {
        QFETCH(QString, text);
        QFETCH(QString, latin);
        QCOMPARE(LatinLetters(text), latin);
    }

    // Unlike LatinLetters, where ъ gives a double quote (see "подъезд" above), the file-name form
    // gives an apostrophe. The guillemets pass through unchanged.
    void latinFileName()
    {
        QCOMPARE(LatinFileName(QStringLiteral("01 - Подъезд «Ёж».mp3")),
                 QStringLiteral("01 - Pod'yezd «Yezh».mp3"));
    }

    void cp1251ToUtf8()
    {
        QCOMPARE(Cp1251ToUtf8("\xcf\xe5\xf1\xed\xff.mp3"), QStringLiteral("Песня.mp3").toUtf8());
    }

    // Each of the 256 bytes decodes to one character that encodes back to it, but 0x98, which
    // the code page leaves unassigned: it decodes as U+FFFD, and nothing encodes to it.
    void cp1251EveryByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = DecodeCp1251(all);
        // A size of 256 shows that each byte decodes to exactly one UTF-16 unit, so `text[b]`
        // lines up with byte b.
        QCOMPARE(text.size(), 256);
        for (int b = 0; b < 256; ++b) {
            if (b == 0x98) {
                QCOMPARE(text[b], QChar::ReplacementCharacter);
                QCOMPARE(Cp1251Byte(text[b].unicode()), -1);
            } else {
                QCOMPARE(Cp1251Byte(text[b].unicode()), b);
            }
        }
        bool exact = true;
        QByteArray expected = all;
        // ToCp1251 writes '?' for the replacement character at 0x98 and clears `exact`.
        expected[0x98] = '?';
        QCOMPARE(ToCp1251(text, &exact), expected);
        QVERIFY(!exact);
        // With 0x98 removed, the other 255 characters encode back byte for byte. `exact` is false
        // on entry from the call above, so the next check proves that ToCp1251 sets the flag to
        // true and does not merely leave it alone.
        QCOMPARE(ToCp1251(text.left(0x98) + text.mid(0x99), &exact),
                 all.left(0x98) + all.mid(0x99));
        QVERIFY(exact);
    }

    // What the code page cannot hold is '?' for each UTF-16 unit (two for a character beyond
    // the BMP), and says so.
    void cp1251Unencodable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exact");
        // The literal is split after `\xb9` so that the '5' is not read as part of the hex escape.
        QTest::newRow("Russian, №, €, «»")
            << QStringLiteral("Ёж №5 € «х»") << QByteArray("\xa8\xe6 \xb9" "5 \x88 \xab\xf5\xbb")
            << true;
        QTest::newRow("Latin with marks") << QStringLiteral("Éte") << QByteArray("?te") << false;
        QTest::newRow("Chinese") << QStringLiteral("中a") << QByteArray("?a") << false;
        // The character is a surrogate pair, so it gives one '?' for each of its two units.
        QTest::newRow("beyond the BMP") << QStringLiteral("🎵") << QByteArray("??") << false;
        QTest::newRow("control characters as they are")
            << QString::fromUtf16(u"a\0\tb", 4) << QByteArray("a\0\tb", 4) << true;
    }
    void cp1251Unencodable()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exact);
        // The flag starts as the opposite of the expected value, so the comparison proves that
        // ToCp1251 writes it in either direction.
        bool fits = !exact;
        QCOMPARE(ToCp1251(text, &fits), bytes);
        QCOMPARE(fits, exact);
    }

    void fileErrorNamesFileAndReason()
    {
        // The message is the action, then the path as Shown renders it inside «», then the reason.
        // Using Shown keeps the test independent of how paths are rendered.
        QCOMPARE(FileErrorText(QStringLiteral("Не удалось открыть файл"), "/home/u/a.m3u", EACCES),
                 QStringLiteral("Не удалось открыть файл «") +
                     Shown(QStringLiteral("/home/u/a.m3u")) + QStringLiteral("»: нет доступа"));
        QVERIFY(!SystemErrorText(EXDEV).isEmpty());
    }

    // Every errno that reading a playlist or copying can meet has a Russian phrase of its own.
    void everyReasonIsRussian_data()
    {
        QTest::addColumn<int>("err");
        const int listed[] = {
            ENOENT,    EACCES,       EPERM,       ENOSPC,     EFBIG,  EROFS,   EINVAL,
            EILSEQ,    EISDIR,       ENOTDIR,     EEXIST,     EIO,    ENOTCONN, ENODEV,
            ENXIO,     ETIMEDOUT,    ENAMETOOLONG, ELOOP,     EMFILE, ENFILE,  ENOMEM,
            EOVERFLOW, ETXTBSY,      EBUSY,       EXDEV,      EAGAIN, EINTR,   ENOTEMPTY,
            EBADF,     ENOSYS,       EOPNOTSUPP,  ECANCELED,  ECONNRESET, ENETUNREACH,
            EBADMSG,   EMLINK};
        // ErrnoName supplies the row names. SystemOnlyErrnos adds the values that only some C
        // libraries define.
        for (int err : listed)
            QTest::newRow(ErrnoName(err)) << err;
        // EDQUOT, ESTALE, ENOMEDIUM … where the C library has them.
        for (int err : SystemOnlyErrnos())
            QTest::newRow(ErrnoName(err)) << err;
    }
    void everyReasonIsRussian()
    {
        QFETCH(int, err);
        const QString phrase = SystemErrorText(err);
        QVERIFY(!phrase.isEmpty());
        // "системная ошибка" starts the fallback text for unknown numbers (see
        // unknownErrorShowsItsNumber), so a match here means the errno has no phrase of its own.
        QVERIFY2(!phrase.startsWith(QStringLiteral("системная ошибка")), qPrintable(phrase));
        QVERIFY2(phrase != QString::fromLocal8Bit(std::strerror(err)), qPrintable(phrase));
        // Not a word of the C library's English, in any locale.
        QVERIFY2(!phrase.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(phrase));
    }

    // Quick checks (a stat on a local disk) cost less than a thread: a pool of them known at
    // once runs on the caller's thread alone, and one published while the caller reads on
    // runs on one thread of its own and the caller's.
    void checkPoolStartsWithOneWorker_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<int>("mostThreads");
        QTest::newRow("known at once") << false << 1;
        QTest::newRow("published, then finished") << true << 2;
    }
    void checkPoolStartsWithOneWorker()
    {
        QFETCH(bool, published);
        QFETCH(int, mostThreads);
        constexpr qsizetype kItems = 1000;
        // Every slot starts as a default thread id, which no running thread has. The check at 472
        // therefore fails if any item was skipped.
        std::vector<std::thread::id> ranOn(static_cast<size_t>(kItems));
        // The check gets a half-open range [first, end) and records which thread ran each item.
        const CheckPool::Check check = [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i)
                ranOn[size_t(i)] = std::this_thread::get_id();
        };
        if (published) {
            CheckPool pool(check, CheckPool::DefaultThreads());
            // Publish hands all the items to the pool at once, and Finish waits until they are
            // done.
            pool.Publish(kItems);
            pool.Finish();
        } else {
            CheckPool::ForEach(kItems, check, CheckPool::ThreadsFor(kItems));
        }
        const std::set<std::thread::id> threads(ranOn.cbegin(), ranOn.cend());
        QVERIFY(!threads.count(std::thread::id()));
        // Counts the distinct threads that ran items; there must be no more than the row allows.
        QVERIFY2(int(threads.size()) <= mostThreads, qPrintable(QString::number(threads.size())));
        // Work known at once must run on the calling thread itself.
        if (!published)
            QVERIFY(threads.count(std::this_thread::get_id()));
    }

    void unknownErrorShowsItsNumber_data()
    {
        QTest::addColumn<int>("err");
        // 4000 and -5 are numbers with no phrase. UnwordedErrno is a real errno that likewise has
        // no phrase of its own.
        QTest::newRow("unused number") << 4000;
        QTest::newRow("negative") << -5;
        QTest::newRow(ErrnoName(UnwordedErrno())) << UnwordedErrno();
    }
    void unknownErrorShowsItsNumber()
    {
        QFETCH(int, err);
        // The fallback puts the number itself after the prefix, and FileErrorText embeds that same
        // text as the reason.
        QCOMPARE(SystemErrorText(err), QStringLiteral("системная ошибка %1").arg(err));
        QCOMPARE(FileErrorText(QStringLiteral("Не удалось прочитать файл"), "/m/a.mp3", err),
                 QStringLiteral("Не удалось прочитать файл «%1»: системная ошибка %2")
                     .arg(Shown(QStringLiteral("/m/a.mp3")))
                     .arg(err));
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
