#include "DBGateway.h"
#include "Exception.h"
#include "IniFile.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using TestSupport::OrdinaryFileAccess;

class TestPubFunc : public QObject {
    Q_OBJECT
private slots:
    // The client library's common failures: our prefix, what the user can do, then the
    // library's own words, untouched; anything else as before.
    void serverErrorsSayWhatToDo_data()
    {
        QTest::addColumn<QString>("library");
        // Rows with empty advice expect ServerErrorText to return the prefix followed by the
        // library text alone.
        QTest::addColumn<QString>("advice");  // empty: none
        // The two connect failures differ only in the library's code but share one piece of
        // advice.
        QTest::newRow("nothing listens") << "Can't connect to server on '127.0.0.2' (111)"
                                         << "连不上数据库服务器：请确认设备已联网，稍后再试；仍不行请联系网管。";
        QTest::newRow("connect time-out") << "Can't connect to server on 'localhost' (115)"
                                          << "连不上数据库服务器：请确认设备已联网，稍后再试；仍不行请联系网管。";
        QTest::newRow("lost") << "Lost connection to server during query"
                              << "与数据库服务器的连接中断了：请到信号好的地方后重试。";
        QTest::newRow("gone away") << "Server has gone away"
                                   << "与数据库服务器的连接中断了：请到信号好的地方后重试。";
        QTest::newRow("account") << "Access denied for user 'lumo'@'localhost' (using password: YES)"
                                 << "数据库拒绝了本机的账号：请联系网管检查本机的数据库设置。";
        QTest::newRow("unknown host")
            << "Unknown server host 'db.example' (-2)"
            << "找不到数据库服务器的地址：请检查设备的网络（WiFi 是否需要先登录），仍不行请联系网管。";
        QTest::newRow("certificate")
            << "TLS/SSL error: certificate verify failed"
            << "加密连接没有建立（证书或加密设置不符）：请不要使用陌生的网络，并联系网管检查服务器证书。";
        // An error reported by the server about the statement itself gets no advice.
        QTest::newRow("SQL error") << "Table 'velmora.nosuch' doesn't exist"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void serverErrorsSayWhatToDo()
    {
        QFETCH(QString, library);
        QFETCH(QString, advice);
        const QString text = ServerErrorText(kAccessErrorPrefix, library);
        // For the "gone away" row, the expected text is the prefix, then the lost-connection
        // advice, then CR LF, then "Server has gone away" as the library gave it.
        QCOMPARE(text, advice.isEmpty() ? kAccessErrorPrefix + library
                                        : kAccessErrorPrefix + advice + QStringLiteral("\r\n") + library);
    }

    // Runs once before the first test function.
    void initTestCase() { InitPubData(); }

    void compareVersion_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // Pieces compare as numbers: 20 > 3, although the text "20" sorts before "3".
        QTest::newRow("numbers not texts") << "1.0.0.20"
                                           << "1.0.0.3" << 1;
        // Missing pieces count as zero, so 1.0 equals 1.0.0.0.
        QTest::newRow("short equals padded") << "1.0"
                                             << "1.0.0.0" << 0;
        // An empty version is below any real one.
        QTest::newRow("empty is lowest") << ""
                                         << "1.0.0.20" << -1;
        // The empty piece between the dots is skipped rather than read as zero: if it counted as
        // zero, 1.0.2 would not equal 1.2.0.
        QTest::newRow("double dot") << "1..2"
                                    << "1.2" << 0;
        // A blank before a piece's digits is ignored.
        QTest::newRow("leading blanks") << "1. 2"
                                        << "1.2" << 0;
        QTest::newRow("lower") << "1.0.0.19"
                               << "1.0.0.20" << -1;
        // A trailing dot adds no piece, or adds one worth zero; either way it equals 2.0.
        QTest::newRow("trailing dot") << "2."
                                      << "2.0" << 0;
    }
    void compareVersion()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(CompareVersion(a, b), expected);
        // Swapping the arguments must negate the result, so each row checks both directions.
        QCOMPARE(CompareVersion(b, a), -expected);
    }
    void compareVersionRejectsNonNumbers_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("letters") << "1.2a";
        // 2147483648 is one above INT_MAX; the largest accepted piece is checked below.
        QTest::newRow("above 32 bits") << "1.2147483648";
        QTest::newRow("below 32 bits") << "1.-2147483649";
        // The \0 ends the first literal, so the following "5" cannot join it as an octal escape.
        // The explicit length 5 keeps '1', '.', '2', NUL and '5'.
        QTest::newRow("NUL after the digits") << QString::fromUtf16(
            u"1.2\0"
            "5",
            5);
    }
    void compareVersionRejectsNonNumbers()
    {
        QFETCH(QString, version);
        QVERIFY_THROWS_EXCEPTION(Exception, CompareVersion(version, QStringLiteral("1.2")));
        QVERIFY_THROWS_EXCEPTION(Exception, CompareVersion(QStringLiteral("1.2"), version));
        // IsVersionText must reject the same texts that make CompareVersion throw.
        QVERIFY(!IsVersionText(version));
        // The largest piece is still a number.
        QCOMPARE(CompareVersion(QStringLiteral("1.2147483647"), QStringLiteral("1.2147483646")), 1);
    }

    void textHelpers()
    {
        // Returns the text before the dot; with no dot it gives a null QString, not the whole
        // text.
        QCOMPARE(TextBeforeDot(QStringLiteral("12.旗舰店")), QStringLiteral("12"));
        QCOMPARE(TextBeforeDot(QStringLiteral("12")), QString());
        // Pairs are applied in list order; here quotes and semicolons are removed.
        QCOMPARE(ReplaceMany(QStringLiteral("a'b;c\""), {"'", "\"", ";"}, {"", "", ""}, rfReplaceAll),
                 QStringLiteral("abc"));
        // Later pairs see the result of earlier ones.
        QCOMPARE(ReplaceMany(QStringLiteral("ab"), {"a", "xb"}, {"x", "y"}, rfReplaceAll), QStringLiteral("y"));
        // With rfIgnoreCase, both "A" and "a" match.
        QCOMPARE(ReplaceMany(QStringLiteral("AaA"), {"a"}, {"b"}, rfReplaceAll | rfIgnoreCase), QStringLiteral("bbb"));
        // Without rfReplaceAll, only the first match is replaced.
        QCOMPARE(ReplaceMany(QStringLiteral("aaa"), {"a"}, {"b"}, 0), QStringLiteral("baa"));
        // Lists of different lengths throw.
        QVERIFY_THROWS_EXCEPTION(Exception, ReplaceMany(QStringLiteral("x"), {"a", "b"}, {"c"}, rfReplaceAll));

        const QString s = QStringLiteral("a.b.c");
        // Scans the NUL-terminated buffer that constData gives and returns a pointer to the last
        // match. In "a.b.c" that is index 3; with no match it returns nullptr.
        const QChar* p = FindLastChar(s.constData(), QLatin1Char('.'));
        QVERIFY(p);
        QCOMPARE(p - s.constData(), 3);
        QCOMPARE(FindLastChar(s.constData(), QLatin1Char('x')), nullptr);
    }

    // Integers that enter statements: only a sign and ASCII digits, within 32 bits.
    void tryStrToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "1001" << true << 1001;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("minus") << "-12" << true << -12;
        QTest::newRow("lowest") << "-2147483648" << true << INT_MIN;
        QTest::newRow("highest") << "2147483647" << true << INT_MAX;
        QTest::newRow("too high") << "2147483648" << false << 0;
        QTest::newRow("too low") << "-2147483649" << false << 0;
        // Forty nines overflow 32 bits and must be refused.
        QTest::newRow("very long") << QString(40, QLatin1Char('9')) << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        // Text after a NUL must not be silently dropped, so this is refused rather than read as
        // 1001.
        QTest::newRow("nul after digits")
            << QStringLiteral("1001") + QChar(0) + QStringLiteral(" or 1=1") << false << 0;
        QTest::newRow("nul at the end") << QStringLiteral("8001") + QChar(0) << false << 0;
        QTest::newRow("leading blank") << " 5" << false << 0;
        QTest::newRow("trailing blank") << "5 " << false << 0;
        // Only ASCII digits count; full-width digits are refused.
        QTest::newRow("full-width digits") << "１２" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        QTest::newRow("decimal") << "1.0" << false << 0;
    }
    void tryStrToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        // -99 marks "untouched": on failure TryStrToInt must leave the output unchanged.
        int v = -99;
        QCOMPARE(TryStrToInt(text, v), ok);
        QCOMPARE(v, ok ? value : -99);
    }

    void escapeSQLString_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The input a\'b becomes a\\\'b: the backslash and the quote each get a backslash in
        // front.
        QTest::newRow("backslash quote") << QStringLiteral("a\\'b") << QStringLiteral("a\\\\\\'b");
        // CR and LF become the two-character sequences \r and \n.
        QTest::newRow("crlf") << QStringLiteral("\r\n") << QStringLiteral("\\r\\n");
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral("say \\\"hi\\\"");
        // NUL becomes \0 and character 0x1A becomes \Z.
        QTest::newRow("nul and ctrl-z") << (QString(QChar(0)) + QChar(0x1A)) << QStringLiteral("\\0\\Z");
        // % and _ are left alone: the escaping is for string literals, not for LIKE patterns.
        QTest::newRow("percent and underscore stay") << QStringLiteral("10%_x") << QStringLiteral("10%_x");
    }
    void escapeSQLString()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(EscapeSQLString(in), out);
    }

    void strToDateTimeOrNow()
    {
        // Seconds are optional, and a date alone gives midnight.
        QCOMPARE(StrToDateTimeOrNow(QStringLiteral("2020-03-27 10:15")), QDateTime(QDate(2020, 3, 27), QTime(10, 15)));
        QCOMPARE(StrToDateTimeOrNow(QStringLiteral("2020-03-27 10:15:30")),
                 QDateTime(QDate(2020, 3, 27), QTime(10, 15, 30)));
        QCOMPARE(StrToDateTimeOrNow(QStringLiteral("2020-03-27")), QDateTime(QDate(2020, 3, 27), QTime(0, 0)));
        const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5));
        // With the clock hook set, text that does not parse falls back to the fixed "now".
        Seams::SetNowHook([fixed] { return fixed; });
        QCOMPARE(StrToDateTimeOrNow(QStringLiteral("abc")), fixed);
        Seams::ResetAll();
    }

    // The short date format has two-digit years: they stand for the year within 50 years of now.
    void twoDigitYears_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("this century") << "24-03-27 10:15" << QDateTime(QDate(2024, 3, 27), QTime(10, 15));
        QTest::newRow("with seconds") << "26-12-31 23:59:58" << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58));
        QTest::newRow("date only") << "24-03-27" << QDateTime(QDate(2024, 3, 27), QTime(0, 0));
        QTest::newRow("50 years back") << "76-01-01" << QDateTime(QDate(1976, 1, 1), QTime(0, 0));
        QTest::newRow("49 years ahead") << "75-12-31" << QDateTime(QDate(2075, 12, 31), QTime(0, 0));
        // "00" maps to 2000, whose 29 February exists, so the date must not be rejected.
        QTest::newRow("leap day of 2000") << "00-02-29 08:00" << QDateTime(QDate(2000, 2, 29), QTime(8, 0));
        QTest::newRow("four digits untouched") << "1924-03-27" << QDateTime(QDate(1924, 3, 27), QTime(0, 0));
    }
    void twoDigitYears()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // With now fixed mid-2026, two-digit years cover 1976 through 2075: "76" gives 1976 and
        // "75" gives 2075.
        Seams::SetNowHook([] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); });
        const QDateTime got = StrToDateTimeOrNow(text);
        // Reset before comparing: a failing QCOMPARE returns from the function and would otherwise
        // leave the fixed clock set for later tests.
        Seams::ResetAll();
        QCOMPARE(got, expected);
    }

    void nowMilliseconds()
    {
        // 1601 to 1970 is 11644473600 seconds.
        const qint64 diff = NowMilliseconds() - QDateTime::currentMSecsSinceEpoch();
        // The difference should be the 11644473600000 ms between the two epochs, allowing 1 s
        // between the two clock reads.
        QVERIFY(qAbs(diff - 11644473600000LL) < 1000);
    }

    void extractBetween_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("needEnd");
        QTest::addColumn<QString>("expected");
        // The result is the text after the start mark and up to the next end mark.
        QTest::newRow("message") << "{\"error\":1,\"message\":\"bad\"}"
                                 << "\"message\":\""
                                 << "\"" << false << "bad";
        // No start mark gives an empty result.
        QTest::newRow("no start") << "abc"
                                  << "x"
                                  << "c" << false << "";
        // A missing end mark that is not required gives the rest of the text.
        QTest::newRow("no end, not needed") << "a[bc"
                                            << "["
                                            << "]" << false << "bc";
        QTest::newRow("no end, needed") << "a[bc"
                                        << "["
                                        << "]" << true << "";
        // An empty end mark counts as found even when required, so the rest of the text is
        // returned.
        QTest::newRow("empty end mark") << "a[bc"
                                        << "["
                                        << "" << true << "bc";
        // With several start marks, the result starts after the innermost one: "c", not "a[b[c".
        QTest::newRow("inner start marks") << "[a[b[c]"
                                           << "["
                                           << "]" << false << "c";
    }
    void extractBetween()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, needEnd);
        QFETCH(QString, expected);
        QCOMPARE(ExtractBetween(text, start, end, needEnd), expected);
    }

    void jsonUnescape_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("chinese") << "\\u624b\\u673a\\u53f7" << QStringLiteral("手机号");
        // An upper-case U and upper-case hex digits are accepted too.
        QTest::newRow("upper U and hex") << "\\U4E2Dx" << QStringLiteral("中x");
        QTest::newRow("other escapes kept") << "a\\nb\\\"c"
                                            << "a\\nb\\\"c";
        QTest::newRow("cut short") << "ab\\u4e" << (QStringLiteral("ab") + QChar(0));
    }
    void jsonUnescape()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(JsonUnescape(in), out);
    }

    void iniReadWrite()
    {
        QTemporaryDir dir;
        // Points the settings files into the temporary folder for this test.
        TestSupport::UseTemporaryDocuments(dir);
        // Missing file: empty, and the folder is made.
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("user")), QString());
        QVERIFY(QDir(dir.filePath(QStringLiteral("lumo_cy"))).exists());

        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("user"), QStringLiteral("1001"));
        // Values with backslashes, quotes, equals signs and Chinese come back unchanged.
        const QString cond = QStringLiteral("名称\\like\\\"%a=b%\";x\\\\y");
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query48"), cond);
        // Key lookup ignores case: "USER" finds "user".
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("USER")), QStringLiteral("1001"));
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query48")), cond);
        // Writing an existing key replaces its value instead of adding a second line.
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("user"), QStringLiteral("1002"));
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("user")), QStringLiteral("1002"));
    }

    // The settings file and its folder are private to their owner: made so by the first write,
    // and tightened by the next write when an older version left them readable to all.
    void iniIsPrivate_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("first write") << false;
        QTest::newRow("file 0644 in a folder 0755") << true;
    }
    void iniIsPrivate()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        TestSupport::UseTemporaryDocuments(dir);
        const QString path = IniFilePath(QStringLiteral("lumo_cy"));
        const QString folder = QFileInfo(path).absolutePath();
        // Returns the mode's permission, setuid, setgid and sticky bits, or -1 if stat fails.
        const auto modeOf = [](const QString& p) {
            struct stat st;
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        // For the second row, a file with a value already in it is made readable to everyone
        // first.
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[lumo_cy]\r\nuser=1001\r\n");
            f.close();
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("AutoLogin"), QStringLiteral("1"));
        // One write must tighten both the file and its folder, and in the second row user=1001
        // must survive that write.
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("user")),
                 existing ? QStringLiteral("1001") : QString());
    }

    // Another program may hold the settings file so it cannot be read: writing one key then must
    // not replace the file (and every other remembered value) with a file of that key alone.
    void iniUnreadableFileIsLeftAlone()
    {
        QTemporaryDir dir;
        TestSupport::UseTemporaryDocuments(dir);
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("user"), QStringLiteral("1001"));
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query48"), QStringLiteral("cond"));
        const QString path = IniFilePath(QStringLiteral("lumo_cy"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // The folders stay open to everyone, so only the unreadable file stands in the way.
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Opens both folders to everyone, so that only the file's own mode blocks reading.
        QVERIFY(QFile::setPermissions(dir.path(), all));
        QVERIFY(QFile::setPermissions(QFileInfo(path).absolutePath(), all));
        // Owner write only: the file can no longer be read.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QString error, read;
        {
            OrdinaryFileAccess as;
            read = ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("user"));
            try {
                // The write must throw an Exception naming the path instead of rewriting the file
                // from what it could not read.
                WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("AutoLogin"), QStringLiteral("1"));
            } catch (const Exception& e) {
                error = e.Message;
            }
        }
        // Read permission is restored before the checks, so that f can reopen the file below and
        // the temporary folder can be removed.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(read, QString());  // reads give empty texts, as for a missing file
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file's bytes must be exactly as they were before the failed write.
        QCOMPARE(f.readAll(), before);
    }

    void iniKeepsOtherLinesAndReadsGbk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A file written on Chinese Windows: GBK bytes, CR LF, comments, another section.
        f.write("; note\r\n[other]\r\nuser=9\r\n[lumo_cy]\r\nuser=\xD6\xD0\r\nPass=AB\r\n");
        f.close();
        // Reads only within the named section, so user=9 in [other] is not returned; the GBK bytes
        // are expected to come back as the Chinese character.
        QCOMPARE(IniFile::Read(path, QStringLiteral("lumo_cy"), QStringLiteral("user")), QStringLiteral("中"));
        IniFile::Write(path, QStringLiteral("lumo_cy"), QStringLiteral("AutoLogin"), QStringLiteral("1"));
        IniFile::Write(path, QStringLiteral("lumo_cy"), QStringLiteral("Pass"), QStringLiteral("CD"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Pass is replaced in place and AutoLogin is added at the end of the section. The comment
        // and [other] stay as they were, and the value read from GBK is written back as UTF-8.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("; note\r\n[other]\r\nuser=9\r\n[lumo_cy]\r\nuser=中\r\nPass=CD\r\nAutoLogin=1\r\n"));
    }

    void iniLineEnds_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("written");
        // Before every write the file's own keys read as a=1 and b=2 (where present).
        QTest::newRow("LF file, stray CR at the end")
            << QByteArray("[s]\na=1\r") << "b" << QByteArray("[s]\na=1\nb=new\n");
        QTest::newRow("LF file, several stray CRs at the end")
            << QByteArray("[s]\na=1\r\r") << "b" << QByteArray("[s]\na=1\nb=new\n");
        // A missing final line break is added before the new line, and the new line ends with a
        // break.
        QTest::newRow("LF file, no final break") << QByteArray("[s]\na=1") << "b" << QByteArray("[s]\na=1\nb=new\n");
        // Replacing the last line keeps the file without a final break.
        QTest::newRow("no final break kept on replace") << QByteArray("[s]\na=1") << "a" << QByteArray("[s]\na=new");
        // Only the lines of section [s] change; [t] stays as it was.
        QTest::newRow("CR LF file, other section first")
            << QByteArray("[t]\r\nx=0\r\n[s]\r\na=1\r\nb=2") << "a" << QByteArray("[t]\r\nx=0\r\n[s]\r\na=new\r\nb=2");
        // Mixed breaks: each line keeps its own, added lines take CR LF.
        QTest::newRow("mixed breaks, add")
            << QByteArray("[s]\r\na=1\nb=2\r\n") << "c" << QByteArray("[s]\r\na=1\nb=2\r\nc=new\r\n");
        QTest::newRow("mixed breaks, replace")
            << QByteArray("[s]\na=1\nb=2\r\n") << "a" << QByteArray("[s]\na=new\nb=2\r\n");
    }
    void iniLineEnds()
    {
        QFETCH(QByteArray, original);
        QFETCH(QString, key);
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();
        const QString s = QStringLiteral("s");
        QCOMPARE(IniFile::Read(path, s, QStringLiteral("a")), QStringLiteral("1"));
        // Only the rows whose file has a "b" key check it.
        if (original.contains("b="))
            QCOMPARE(IniFile::Read(path, s, QStringLiteral("b")), QStringLiteral("2"));
        IniFile::Write(path, s, key, QStringLiteral("new"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
        f.close();
        // The other keys still read as before, also after a second write.
        IniFile::Write(path, s, QStringLiteral("z"), QStringLiteral("9"));
        QCOMPARE(IniFile::Read(path, s, QStringLiteral("a")),
                 key == QLatin1String("a") ? QStringLiteral("new") : QStringLiteral("1"));
        QCOMPARE(IniFile::Read(path, s, key), QStringLiteral("new"));
        QCOMPARE(IniFile::Read(path, s, QStringLiteral("z")), QStringLiteral("9"));
    }

    void fileVersion()
    {
        // An empty path gives this program's own version, LUMO_VERSION.
        QCOMPARE(GetFileVersion(QString()), QStringLiteral(LUMO_VERSION));
        // This test program links the marker too: its version is read without running it.
        QCOMPARE(GetFileVersion(QCoreApplication::applicationFilePath()), QStringLiteral(LUMO_VERSION));
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("plain.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 3 MiB file (3 << 20 bytes) with no marker gives an empty version, as does a file that
        // does not exist.
        f.write(QByteArray(3 << 20, 'x'));
        f.close();
        QCOMPARE(GetFileVersion(f.fileName()), QString());
        QCOMPARE(GetFileVersion(dir.filePath(QStringLiteral("missing"))), QString());
    }
};

QTEST_GUILESS_MAIN(TestPubFunc)
#include "tst_pubfunc.moc"
