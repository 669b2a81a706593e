// The settings file as any editor or older program may have left it: reading never fails, and
// writing one key changes that key only, keeps the file's line endings and is repeatable.
#include "Exception.h"
#include "FuzzSupport.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
const QStringList kSections = {QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("lumo_cy")};
const QStringList kKeys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("user")};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList probe(const QString& path)
{
    QStringList values;
    for (const QString& s : kSections)
        for (const QString& k : kKeys)
            values << IniFile::Read(path, s, k);
    return values;
}

QString scratchRoot()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch(scratchRoot() + QStringLiteral("/lumo-fuzz-ini-XXXXXX"));
    const QString path = scratch.path() + QStringLiteral("/lumo_cy.ini");

    FuzzedDataProvider in(data, size);
    const int section = in.ConsumeIntegralInRange(0, int(kSections.size()) - 1);
    const int key = in.ConsumeIntegralInRange(0, int(kKeys.size()) - 1);
    // A value is one line and is read back trimmed.
    QString value = Fuzz::Text(in, 24);
    // (The file is UTF-8, which has no form for a lone surrogate.)
    value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    value = QString::fromUtf8(value.toUtf8()).trimmed();
    const QByteArray original = Fuzz::Bytes(in.ConsumeRemainingBytesAsString());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(original) != original.size())
            Fuzz::Fail("cannot write the scratch file");
    }

    QStringList before = probe(path);
    IniFile::Write(path, kSections.at(section), kKeys.at(key), value);
    const QByteArray written = readAll(path);
    QStringList after = probe(path);

    const qsizetype changed = section * kKeys.size() + key;
    Fuzz::Check(after.at(changed) == value, "the written value does not read back",
                Fuzz::Quoted(after.at(changed)) + QStringLiteral(" != ") + Fuzz::Quoted(value));
    before.removeAt(changed);
    after.removeAt(changed);
    Fuzz::Check(
        before == after, "writing one key changed another",
        QStringLiteral("before %1\nafter  %2").arg(before.join(QLatin1Char('|')), after.join(QLatin1Char('|'))));

    // Line endings: a file with CR LF keeps them, a file with LF alone gets no CR LF.
    const bool hadCrLf = original.contains("\r\n");
    const bool hadLf = original.contains('\n');
    if (hadCrLf)
        Fuzz::Check(written.count("\r\n") >= original.count("\r\n"), "CR LF line ends lost");
    else if (hadLf)
        Fuzz::Check(!written.contains("\r\n"), "CR LF in a file with LF line ends",
                    Fuzz::Quoted(QString::fromLatin1(written)));

    // Writing the same value again changes nothing.
    IniFile::Write(path, kSections.at(section), kKeys.at(key), value);
    Fuzz::Check(readAll(path) == written, "writing the same value again changed the file");
    return 0;
}
