#include "IniFile.h"
#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace {

QMutex& iniLock()
{
    static QMutex m;
    return m;
}

// Files written on Chinese Windows are GBK; ours are UTF-8 (a BOM is tolerated).
QString decodeFile(const QByteArray& raw, bool* hadBom)
{
    QByteArray data = raw;
    *hadBom = data.startsWith("\xEF\xBB\xBF");
    if (*hadBom)
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    if (gbk.isValid())
        return gbk.decode(data);
    return QString::fromLatin1(data);
}

struct Parsed {
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    bool finalEol = true;
    bool bom = false;
    QString error;  // set when the file is there but could not be read
};

Parsed load(const QString& path)
{
    Parsed p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.exists() || QFileInfo(path).isSymLink())
            p.error = f.errorString();
        return p;
    }
    const QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        p.error = f.errorString();
        return p;
    }
    const QString text = decodeFile(raw, &p.bom);
    if (text.isEmpty())
        return p;
    if (!text.contains(QLatin1String("\r\n")) && text.contains(QLatin1Char('\n')))
        p.eol = QStringLiteral("\n");
    p.lines = text.split(p.eol);
    p.finalEol = text.endsWith(p.eol);
    if (p.finalEol)
        p.lines.removeLast();
    return p;
}

QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool isSection(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// Key of a "key=value" line, or a null string for other lines.
QString keyOf(const QString& line, QString* value = nullptr)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    const QString t = line.left(eq).trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return QString();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return t;
}

}  // namespace

namespace IniFile {

QString Read(const QString& path, const QString& section, const QString& key)
{
    QMutexLocker lock(&iniLock());
    const Parsed p = load(path);
    bool inSection = false;
    for (const QString& line : p.lines) {
        if (isSection(line)) {
            inSection = sectionOf(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        QString value;
        const QString k = keyOf(line, &value);
        if (!k.isNull() && k.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

void Write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QMutexLocker lock(&iniLock());
    Parsed p = load(path);
    // Writing what could be read (nothing) would lose every other value in the file.
    if (!p.error.isEmpty())
        throw Exception(QStringLiteral("无法读取设置文件 %1: %2。文件未改动。").arg(path, p.error));
    // A value is one line: line breaks would split it into lines of their own.
    QString v = value;
    v.replace(QLatin1String("\r"), QString()).replace(QLatin1String("\n"), QString());
    const QString newLine = key + QLatin1Char('=') + v;

    int sectionLine = -1, lastInSection = -1, keyLine = -1;
    bool inSection = false;
    for (int i = 0; i < p.lines.size(); ++i) {
        const QString& line = p.lines.at(i);
        if (isSection(line)) {
            inSection = sectionOf(line).compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionLine < 0) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!line.trimmed().isEmpty())
            lastInSection = i;
        const QString k = keyOf(line);
        if (keyLine < 0 && !k.isNull() && k.compare(key, Qt::CaseInsensitive) == 0)
            keyLine = i;
    }
    if (keyLine >= 0) {
        p.lines[keyLine] = newLine;
    } else if (sectionLine >= 0) {
        p.lines.insert(lastInSection + 1, newLine);
    } else {
        p.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        p.lines.append(newLine);
    }

    QString text = p.lines.join(p.eol);
    if (p.finalEol || keyLine < 0)
        text += p.eol;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("无法写入文件 %1: %2").arg(path, out.errorString()));
    if (p.bom)
        out.write("\xEF\xBB\xBF");
    out.write(text.toUtf8());
    if (!out.commit())
        throw Exception(QStringLiteral("无法写入文件 %1: %2").arg(path, out.errorString()));
}

}  // namespace IniFile
