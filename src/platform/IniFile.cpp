#include "IniFile.h"
#include "AtomicFile.h"
#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QMutex& iniLock()
{
    static QMutex m;
    return m;
}

// One line of the file: its bytes, and its text when they decode. Lines are decoded one by one:
// files written on Chinese Windows are GBK, ours UTF-8, and a line that is neither (damaged, or
// put there by another program) is written back byte for byte.
struct Line {
    QByteArray raw;
    QString text;
    QByteArray eol;  // the break that followed the line in the file; empty for a last line without one
    bool decoded = true;
    bool changed = false;
};

// The decoder maps bytes GBK has no character for to private-use characters instead of
// reporting them, so the byte structure is checked here: ASCII, or a lead byte 81..FE with a
// trail byte 40..7E or 80..FE.
bool isGbk(const QByteArray& raw)
{
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
    const auto* end = p + raw.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        if (c == 0x80 || c == 0xFF || p == end)
            return false;
        const unsigned char t = *p++;
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
    }
    return true;
}

struct Decoders {
    QStringDecoder utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QStringDecoder gbk{"GBK", QStringDecoder::Flag::Stateless};

    bool strict(QStringDecoder& d, const QByteArray& raw, QString* text)
    {
        d.resetState();
        *text = d.decode(raw);
        return !d.hasError();
    }
    Line line(const QByteArray& raw)
    {
        Line l;
        l.raw = raw;
        if (strict(utf8, raw, &l.text))
            return l;
        if (gbk.isValid() && isGbk(raw)) {
            gbk.resetState();
            l.text = gbk.decode(raw);
            return l;
        }
        // Keys are still found in such a line; its bytes are kept.
        l.decoded = false;
        if (!gbk.isValid())
            l.text = QString::fromLatin1(raw);
        return l;
    }
};

struct Parsed {
    QList<Line> lines;
    QByteArray eol = "\r\n";  // for lines the program adds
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
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        p.error = f.errorString();
        return p;
    }
    p.bom = data.startsWith("\xEF\xBB\xBF");
    if (p.bom)
        data.remove(0, 3);
    if (data.isEmpty())
        return p;
    if (!data.contains("\r\n") && data.contains('\n'))
        p.eol = "\n";
    // A line ends at LF, with or without CR before it: a file edited with more than one editor
    // mixes both, and each line keeps its own break when the file is written back.
    Decoders d;
    qsizetype from = 0;
    while (from < data.size()) {
        const qsizetype at = data.indexOf('\n', from);
        QByteArray raw = data.mid(from, (at < 0 ? data.size() : at) - from);
        QByteArray eol = "\n";
        if (at < 0) {
            // CRs at the very end are a break cut short: kept, the last would turn into a CR LF
            // once a line follows, in a file that may have LF line ends.
            while (raw.endsWith('\r'))
                raw.chop(1);
            eol.clear();
        } else if (raw.endsWith('\r')) {
            raw.chop(1);
            eol = "\r\n";
        }
        Line l = d.line(raw);
        l.eol = eol;
        p.lines.append(l);
        from = at < 0 ? data.size() : at + 1;
    }
    return p;
}

// Several processes may write the file (two copies of the program, an update check): each
// write reads, changes and replaces the whole file, so writers take turns through a lock file
// beside it. The kernel drops the lock with the process, so a crash leaves none behind.
class WriterLock {
public:
    explicit WriterLock(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw Exception(QStringLiteral("无法写入文件 %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const QString why = QString::fromLocal8Bit(strerror(errno));
                ::close(m_fd);
                throw Exception(QStringLiteral("无法写入文件 %1: %2").arg(path, why));
            }
            if (waited.elapsed() > kWaitMs) {
                ::close(m_fd);
                throw Exception(QStringLiteral("无法写入文件 %1: 另一个程序正在写入, 等待 %2 秒后仍未结束。")
                                    .arg(path)
                                    .arg(kWaitMs / 1000));
            }
            QThread::msleep(5);
        }
    }
    ~WriterLock() { ::close(m_fd); }  // closing releases the lock
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    static constexpr int kWaitMs = 5000;
    int m_fd = -1;
};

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
    for (const Line& l : p.lines) {
        const QString& line = l.text;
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
    const WriterLock writers(path);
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
        const QString& line = p.lines.at(i).text;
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
    auto made = [](const QString& text, const QByteArray& eol) {
        Line l;
        l.text = text;
        l.eol = eol;
        l.changed = true;
        return l;
    };
    if (keyLine >= 0) {
        p.lines[keyLine] = made(newLine, p.lines.at(keyLine).eol);
    } else if (sectionLine >= 0) {
        p.lines.insert(lastInSection + 1, made(newLine, p.eol));
    } else {
        p.lines.append(made(QLatin1Char('[') + section + QLatin1Char(']'), p.eol));
        p.lines.append(made(newLine, p.eol));
    }

    QByteArray bytes;
    if (p.bom)
        bytes += "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < p.lines.size(); ++i) {
        const Line& l = p.lines.at(i);
        bytes += l.decoded || l.changed ? l.text.toUtf8() : l.raw;
        // A last line that had no break gets one only when a line now follows it.
        bytes += l.eol.isEmpty() && i + 1 < p.lines.size() ? p.eol : l.eol;
    }
    // The file may hold a remembered password: readable by its owner only, whatever mode an
    // older version left it with. The write syncs the folder, so the rename survives a power cut.
    if (!AtomicFile::Write(path, bytes, 0600))
        throw Exception(QStringLiteral("无法写入文件 %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
}

}  // namespace IniFile
