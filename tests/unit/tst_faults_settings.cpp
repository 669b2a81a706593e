// Faults of the settings file: a folder that cannot be written or made, lines that are neither
// UTF-8 nor GBK, a file of several megabytes, and two processes writing it at once.
#include "Exception.h"
#include "PubFunc.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QString kSection = QStringLiteral("lumo_cy");

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The child's part of twoProcessesWriting: one key after the other, as fast as it can.
int writeKeys(const QString& prefix, int count)
{
    try {
        for (int i = 0; i < count; ++i)
            WriteIniString(kSection, prefix + QString::number(i), QStringLiteral("v%1-%2").arg(prefix).arg(i * 7));
    } catch (const Exception& e) {
        fprintf(stderr, "%s\n", qPrintable(e.Message));
        return 1;
    }
    return 0;
}
}  // namespace

class TestFaultsSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_docs;
    QString m_path;

private slots:
    void init()
    {
        // Every test starts from an empty documents folder of its own.
        QDir(m_docs.path()).removeRecursively();
        QDir().mkpath(m_docs.path());
        TestSupport::UseTemporaryDocuments(m_docs);
        m_path = IniFilePath(kSection);
    }

    void readOnlyFolder()
    {
        writeFile(m_path, "[lumo_cy]\r\nuser=1001\r\n");
        const QByteArray before = readAll(m_path);
        // An ordinary user may read the folder and the file, and write neither.
        QVERIFY(QFile::setPermissions(m_docs.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther));
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QString error, read;
        {
            TestSupport::OrdinaryFileAccess as;
            read = ReadIniString(kSection, QStringLiteral("user"));
            error = errorOf([] { WriteIniString(kSection, QStringLiteral("AutoLogin"), QStringLiteral("1")); });
        }
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(read, QStringLiteral("1001"));
        QVERIFY2(error.startsWith(QStringLiteral("无法写入文件 ") + m_path), qPrintable(error));
        QCOMPARE(readAll(m_path), before);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("lumo_cy.ini")});
    }

    void folderCannotBeMade()
    {
        // A file stands where the documents folder should be: not even root makes the folder.
        const QString blocker = m_docs.filePath(QStringLiteral("file"));
        writeFile(blocker, "x");
        qputenv("LUMO_DOCUMENTS_DIR", QFile::encodeName(blocker + QStringLiteral("/docs")));
        const QString error = errorOf([] { WriteIniString(kSection, QStringLiteral("user"), QStringLiteral("1001")); });
        QVERIFY2(error.startsWith(QStringLiteral("无法创建设置文件夹 ")), qPrintable(error));
        QVERIFY(error.contains(blocker));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("user")), QString());
        QCOMPARE(readAll(blocker), QByteArray("x"));
    }

    // Lines that are neither UTF-8 nor GBK keep their bytes when another key is written; UTF-8
    // lines stay as they are and GBK lines become UTF-8, whatever else the file holds.
    void foreignBytesKept_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("key");  // read back afterwards
        QTest::addColumn<QString>("value");
        QTest::newRow("a Latin-1 line") << QByteArray("[lumo_cy]\r\nuser=1001\r\nnote=caf\xE9\r\n")
                                        << QByteArray("[lumo_cy]\r\nuser=1001\r\nnote=caf\xE9\r\nAutoLogin=1\r\n")
                                        << "user"
                                        << "1001";
        QTest::newRow("UTF-8, a damaged line and GBK together")
            << QByteArray("[lumo_cy]\r\nname=\xE4\xB8\xAD\xE6\x96\x87\r\nbad=\xFF\x01\xE4\xB8\r\nold=\xD6\xD0\r\n")
            << QByteArray(
                   "[lumo_cy]\r\nname=\xE4\xB8\xAD\xE6\x96\x87\r\nbad=\xFF\x01\xE4\xB8\r\nold=\xE4\xB8\xAD\r\n"
                   "AutoLogin=1\r\n")
            << "name"
            << "中文";
        QTest::newRow("the key on a damaged line is replaced")
            << QByteArray("[lumo_cy]\nAutoLogin=\x80\xFF\nuser=1001\n")
            << QByteArray("[lumo_cy]\nAutoLogin=1\nuser=1001\n") << "user"
            << "1001";
        const QByteArray utf16("\xFF\xFE[\0x\0]\0\r\0\n\0a\0=\0\x2D\x4E\r\0\n\0", 22);
        QTest::newRow("a UTF-16 file") << utf16 << utf16 + "\n[lumo_cy]\nAutoLogin=1\n"
                                       << "AutoLogin"
                                       << "1";
    }
    void foreignBytesKept()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeFile(m_path, file);
        WriteIniString(kSection, QStringLiteral("AutoLogin"), QStringLiteral("1"));
        QCOMPARE(readAll(m_path), expected);
        QCOMPARE(ReadIniString(kSection, key), value);
        QCOMPARE(ReadIniString(kSection, QStringLiteral("AutoLogin")), QStringLiteral("1"));
    }

    void severalMegabytes()
    {
        // Saved conditions of many modules, one of them 3 MB long, and another program's section.
        QByteArray file = "[other]\r\nx=1\r\n[lumo_cy]\r\n";
        for (int i = 0; i < 20000; ++i)
            file += "Query" + QByteArray::number(i) + "=" + QByteArray(60, char('a' + i % 26)) + "\r\n";
        file += "Query99999=" + QByteArray(3 << 20, 'z') + "\r\n";
        writeFile(m_path, file);
        QVERIFY(file.size() > 4 << 20);
        WriteIniString(kSection, QStringLiteral("user"), QStringLiteral("1001"));
        QCOMPARE(readAll(m_path), file + "user=1001\r\n");
        QCOMPARE(ReadIniString(kSection, QStringLiteral("Query99999")).size(), 3 << 20);
        QCOMPARE(ReadIniString(kSection, QStringLiteral("Query19999")), QString(60, QLatin1Char('a' + 19999 % 26)));
        WriteIniString(kSection, QStringLiteral("Query5"), QStringLiteral("changed"));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("Query5")), QStringLiteral("changed"));
        QCOMPARE(readAll(m_path).size(), file.size() + 11 - 60 + 7);
    }

    // Two copies of the program write their own keys at the same time: no key is lost, and a
    // reader never sees a half-written file.
    void twoProcessesWriting()
    {
        constexpr int kKeys = 150;
        WriteIniString(kSection, QStringLiteral("user"), QStringLiteral("1001"));
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--write-keys"), p == &a ? QStringLiteral("A") : QStringLiteral("B"),
                      QString::number(kKeys)});
        }
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        int reads = 0;
        while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
            const QByteArray seen = readAll(m_path);
            ++reads;
            // Whole every time: the section, then complete key lines only.
            QVERIFY2(seen.startsWith("[lumo_cy]\r\nuser=1001\r\n") && seen.endsWith("\r\n"),
                     seen.right(80).constData());
            for (const QByteArray& line : seen.split('\n'))
                QVERIFY2(line.isEmpty() || line.endsWith('\r'), line.constData());
            a.waitForFinished(5);
            b.waitForFinished(5);
        }
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        for (const char* prefix : {"A", "B"})
            for (int i = 0; i < kKeys; ++i)
                QCOMPARE(ReadIniString(kSection, QLatin1String(prefix) + QString::number(i)),
                         QStringLiteral("v%1-%2").arg(QLatin1String(prefix)).arg(i * 7));
        QCOMPARE(readAll(m_path).count('\n'), 2 + 2 * kKeys);
        qInfo("two writers: %d keys each, the file read %d times meanwhile", kKeys, reads);
    }

    // A writer that never finishes (hung, or stopped in a debugger) holds the others up for a
    // bounded time only, and they say so.
    void lockHeldTooLong()
    {
        WriteIniString(kSection, QStringLiteral("user"), QStringLiteral("1001"));
        const QByteArray before = readAll(m_path);
        const int fd = ::open(QFile::encodeName(m_path + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        QElapsedTimer t;
        t.start();
        const QString error =
            errorOf([] { WriteIniString(kSection, QStringLiteral("AutoLogin"), QStringLiteral("1")); });
        const qint64 waited = t.elapsed();
        ::close(fd);
        QVERIFY2(error.startsWith(QStringLiteral("无法写入文件 ") + m_path), qPrintable(error));
        QVERIFY2(waited >= 4500 && waited < 15000, qPrintable(QString::number(waited)));
        QCOMPARE(readAll(m_path), before);
        // Once it is let go, writing works again.
        WriteIniString(kSection, QStringLiteral("AutoLogin"), QStringLiteral("1"));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("AutoLogin")), QStringLiteral("1"));
        qInfo("a held lock: the write gave up after %lld ms", waited);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--write-keys")
        return writeKeys(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt());
    TestFaultsSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faults_settings.moc"
