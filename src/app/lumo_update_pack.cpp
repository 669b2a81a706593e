// The publisher's tool for update packages: key pairs, signed packages and the update list.
//
//   lumo_update_pack keygen SECRET_FILE PUBLIC_FILE
//   lumo_update_pack pack PROGRAM SECRET_FILE OUT_DIR [MIN_VERSION]
//   lumo_update_pack stamp IN OUT [VERSION]
//   lumo_update_pack sign FILE SECRET_FILE
//
// pack writes OUT_DIR/lumo_cy.exe.zip (the program as lumo_cy.exe and its Ed25519 signature as
// lumo_cy.exe.sig) and OUT_DIR/lumo_cy.exe.txt naming the program's version and, when given,
// the minimum version allowed to sign in, and OUT_DIR/lumo_cy.exe.txt.sig, the list's detached
// signature (clients with a key take no list without it). sign writes FILE.sig for a list edited
// by hand. The public key goes into the clients' configuration
// as UpdatePublicKey. stamp copies a program with another version in its version marker (same
// length; by default the next one), for trying an update without a second build.

#include "AtomicFile.h"
#include "PubFunc.h"
#include "Signature.h"
#include "Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {
int fail(const QString& message)
{
    std::fprintf(stderr, "lumo_update_pack: %s\n", qPrintable(message));
    return 1;
}

QByteArray readFile(const QString& path, bool& ok)
{
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

int keygen(const QString& secretFile, const QString& publicFile)
{
    if (QFileInfo::exists(secretFile))
        return fail(QStringLiteral("%1 exists; not overwriting a key").arg(secretFile));
    QString pub, secret;
    Signature::GenerateKeyPair(pub, secret);
    if (pub.isEmpty())
        return fail(QStringLiteral("no key pair"));
    if (!AtomicFile::Write(secretFile, secret.toLatin1() + '\n', 0600) ||
        !AtomicFile::Write(publicFile, pub.toLatin1() + '\n', 0644))
        return fail(QStringLiteral("cannot write the key files"));
    return 0;
}

int pack(const QString& programFile, const QString& secretFile, const QString& outDir, const QString& minimum)
{
    bool ok = false;
    const QByteArray program = readFile(programFile, ok);
    if (!ok || program.isEmpty())
        return fail(QStringLiteral("cannot read %1").arg(programFile));
    const QString version = GetFileVersion(programFile);
    if (version.isEmpty())
        return fail(QStringLiteral("%1 carries no version marker").arg(programFile));
    const QString secret = QString::fromLatin1(readFile(secretFile, ok)).trimmed();
    const QByteArray signature = ok ? Signature::Sign(program, secret) : QByteArray();
    if (signature.isEmpty())
        return fail(QStringLiteral("cannot sign with %1").arg(secretFile));
    const QByteArray zip = ZipEntries(
        {{QStringLiteral("lumo_cy.exe"), program, 0100755}, {QStringLiteral("lumo_cy.exe.sig"), signature, 0100644}});
    if (zip.isEmpty())
        return fail(QStringLiteral("cannot build the archive"));
    QByteArray list = "VER " + version.toLatin1() + "\r\n";
    if (!minimum.isEmpty())
        list += "MIN " + minimum.toLatin1() + "\r\n";
    const QByteArray listSignature = Signature::Sign(list, secret);
    // The package first, the list's signature before the list: a client never finds a list
    // naming a package that is not there yet.
    if (!QDir().mkpath(outDir) || !AtomicFile::Write(outDir + QStringLiteral("/lumo_cy.exe.zip"), zip, 0644) ||
        !AtomicFile::Write(outDir + QStringLiteral("/lumo_cy.exe.txt.sig"), listSignature, 0644) ||
        !AtomicFile::Write(outDir + QStringLiteral("/lumo_cy.exe.txt"), list, 0644))
        return fail(QStringLiteral("cannot write to %1").arg(outDir));
    std::printf("%s: version %s, %lld bytes signed\n", qPrintable(outDir), qPrintable(version),
                qlonglong(program.size()));
    return 0;
}

int sign(const QString& file, const QString& secretFile)
{
    bool ok = false;
    const QByteArray bytes = readFile(file, ok);
    if (!ok)
        return fail(QStringLiteral("cannot read %1").arg(file));
    const QString secret = QString::fromLatin1(readFile(secretFile, ok)).trimmed();
    const QByteArray signature = ok ? Signature::Sign(bytes, secret) : QByteArray();
    if (signature.isEmpty())
        return fail(QStringLiteral("cannot sign with %1").arg(secretFile));
    if (!AtomicFile::Write(file + QStringLiteral(".sig"), signature, 0644))
        return fail(QStringLiteral("cannot write %1.sig").arg(file));
    return 0;
}

// The next version of the same length: 1.0.0.20 -> 1.0.0.21, 1.0.0.99 -> 1.0.1.00.
QString nextVersion(const QString& v)
{
    QString out = v;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (!out.at(i).isDigit())
            continue;
        if (out.at(i) != QLatin1Char('9')) {
            out[i] = QChar(out.at(i).unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    return QString();
}

int stamp(const QString& in, const QString& out, QString version)
{
    bool ok = false;
    QByteArray program = readFile(in, ok);
    if (!ok)
        return fail(QStringLiteral("cannot read %1").arg(in));
    const QByteArray marker = QByteArray("@(#)LUMO_CY_FILE") + QByteArray("_VERSION=");
    static const QRegularExpression shape(QStringLiteral("^\\d{1,5}(\\.\\d{1,5}){3}$"));
    int stamped = 0;
    for (qsizetype at = program.indexOf(marker); at >= 0; at = program.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        const qsizetype end = program.indexOf('\n', start);
        if (end < 0 || end - start > 23)
            continue;
        const QString current = QString::fromLatin1(program.mid(start, end - start));
        if (!shape.match(current).hasMatch())
            continue;
        if (version.isEmpty())
            version = nextVersion(current);
        if (version.size() != current.size() || !shape.match(version).hasMatch())
            return fail(QStringLiteral("version %1 does not fit in place of %2").arg(version, current));
        program.replace(start, end - start, version.toLatin1());
        ++stamped;
    }
    if (stamped == 0)
        return fail(QStringLiteral("%1 carries no version marker").arg(in));
    if (!AtomicFile::Write(out, program, 0755))
        return fail(QStringLiteral("cannot write %1").arg(out));
    std::printf("%s: version %s\n", qPrintable(out), qPrintable(version));
    return 0;
}
}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    const QString command = a.value(0);
    if (command == QLatin1String("keygen") && a.size() == 3)
        return keygen(a.at(1), a.at(2));
    if (command == QLatin1String("pack") && (a.size() == 4 || a.size() == 5))
        return pack(a.at(1), a.at(2), a.at(3), a.value(4));
    if (command == QLatin1String("stamp") && (a.size() == 3 || a.size() == 4))
        return stamp(a.at(1), a.at(2), a.value(3));
    if (command == QLatin1String("sign") && a.size() == 3)
        return sign(a.at(1), a.at(2));
    std::fprintf(stderr,
                 "usage: lumo_update_pack keygen SECRET_FILE PUBLIC_FILE\n"
                 "       lumo_update_pack pack PROGRAM SECRET_FILE OUT_DIR [MIN_VERSION]\n"
                 "       lumo_update_pack stamp IN OUT [VERSION]\n"
                 "       lumo_update_pack sign FILE SECRET_FILE\n");
    return 2;
}
