#include "OfflineCache.h"

#include "Config.h"
#include "Grid.h"
#include "OfflineKey.h"
#include "Seams.h"
#include "UGridBinding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x4C4B5231;  // "LKR1"
constexpr int kFormat = 2;              // the file's user_version: rows sealed
constexpr int kPlainFormat = 1;         // the earlier version's plain rows
// Figures compress well already at a fast level; writing must not hold the page long.
constexpr int kCompressLevel = 3;
// SQLite's primary result codes for a file that is not (or no longer) a database.
const QString kSqliteCorrupt = QStringLiteral("11");
const QString kSqliteNotADb = QStringLiteral("26");
const QString kSqliteError = QStringLiteral("1");  // e.g. a table that is not there

void putVarint(QByteArray& out, quint32 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Reads a varint at pos; false past the end or for a value that does not fit.
bool getVarint(const char* data, qsizetype size, qsizetype& pos, quint32& v)
{
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos >= size)
            return false;
        const quint8 b = quint8(data[pos++]);
        v |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// The kept texts as a grid reads them: rows found once, cells decoded when painted.
class TKeptCells : public TGridCellSource {
public:
    bool Init(const TKeptResult& r)
    {
        m_cells = r.Cells;
        m_numbered = r.NumberedRows;
        m_keptCols = r.ColCount - (r.NumberedRows ? 1 : 0);
        m_sort = r.SortKinds;
        if (m_keptCols < 0 || r.RowCount < 0)
            return false;
        m_rowStart.reserve(r.RowCount);
        const char* data = m_cells.constData();
        const qsizetype size = m_cells.size();
        qsizetype pos = 0;
        for (int row = 0; row < r.RowCount; ++row) {
            m_rowStart.append(pos);
            for (int c = 0; c < m_keptCols; ++c) {
                quint32 len = 0;
                if (!getVarint(data, size, pos, len) || len > quint64(size - pos))
                    return false;
                pos += len;
            }
        }
        return pos == size;
    }

    QString CellText(int col, int dataRow) const override
    {
        if (m_numbered) {
            if (col == 0)
                return QString::number(dataRow + 1);
            --col;
        }
        if (col < 0 || col >= m_keptCols || dataRow < 0 || dataRow >= m_rowStart.size())
            return QString();
        const char* data = m_cells.constData();
        qsizetype pos = m_rowStart[dataRow];
        quint32 len = 0;
        for (int c = 0; c < col; ++c) {
            getVarint(data, m_cells.size(), pos, len);
            pos += len;
        }
        getVarint(data, m_cells.size(), pos, len);
        return QString::fromUtf8(data + pos, len);
    }

    TGridSortKind SortKind(int col) const override
    {
        return TGridSortKind(m_sort.value(col, int(TGridSortKind::Text)));
    }
    bool NumbersRows() const override { return m_numbered; }

private:
    QByteArray m_cells;
    QVector<qsizetype> m_rowStart;
    QVector<int> m_sort;
    int m_keptCols = 0;
    bool m_numbered = false;
};

// One connection to the file for the length of a call, gone with it.
class TSqliteFile {
public:
    TSqliteFile(const QString& file, bool readOnly)
        : m_name(QStringLiteral("offline-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        // Another instance of the program of the same user may be writing.
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    }
    ~TSqliteFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }
    bool Open()
    {
        QSqlDatabase db = Db();
        if (db.open())
            return true;
        Error = db.lastError();
        return false;
    }
    // One statement; false with Error set.
    bool Exec(QSqlQuery& q, const QString& sql, const QVariantList& args = {})
    {
        if (!q.prepare(sql)) {
            Error = q.lastError();
            return false;
        }
        for (const QVariant& a : args)
            q.addBindValue(a);
        if (!q.exec()) {
            Error = q.lastError();
            return false;
        }
        return true;
    }
    bool Exec(const QString& sql, const QVariantList& args = {})
    {
        QSqlQuery q(Db());
        return Exec(q, sql, args);
    }
    bool NotADatabase() const
    {
        return Error.nativeErrorCode() == kSqliteNotADb || Error.nativeErrorCode() == kSqliteCorrupt;
    }
    QString ErrorText() const { return Error.databaseText().isEmpty() ? Error.text() : Error.databaseText(); }
    QSqlError Error;

private:
    QString m_name;
};

}  // namespace

// ---- capture and show

bool CaptureGrid(const TStringGrid* Grid, qint64 MaxBytes, TKeptResult& Out)
{
    Out = TKeptResult();
    const TGridCellSource* source = Grid->CellSource();
    const int cols = Grid->ColCount();
    const int rows = Grid->StoredDataRowCount();
    Out.ColCount = cols;
    Out.RowCount = rows;
    Out.NumberedRows = source && source->NumbersRows() && cols > 0;
    for (int c = 0; c < cols; ++c) {
        Out.Headers << (Grid->FixedRows() > 0 ? Grid->Cells(c, 0) : QString());
        Out.Widths << Grid->ColWidths(c);
        Out.Alignments << int(Grid->ColAlignment(c));
        Out.Wraps << Grid->ColWordWrap(c);
        Out.SortKinds << int(source ? source->SortKind(c) : TGridSortKind::Text);
    }
    if (Grid->FooterShown())
        for (int c = 0; c < cols; ++c)
            Out.Footer << Grid->StoredFooter(c);
    const int first = Out.NumberedRows ? 1 : 0;
    auto appendRow = [&](QByteArray& out, int row) {
        for (int c = first; c < cols; ++c) {
            const QByteArray text = Grid->StoredCells(c, row).toUtf8();
            putVarint(out, quint32(text.size()));
            out.append(text);
        }
    };
    // A result far above the bound is known from its first rows, without formatting the rest.
    constexpr int kSample = 256;
    if (rows > kSample * 4) {
        QByteArray sample;
        for (int r = 0; r < kSample; ++r)
            appendRow(sample, r);
        if (double(sample.size()) / kSample * rows > double(MaxBytes))
            return false;
        Out.Cells.reserve(qsizetype(double(sample.size()) / kSample * rows * 1.1));
    }
    for (int r = 0; r < rows; ++r) {
        appendRow(Out.Cells, r);
        if (Out.Cells.size() > MaxBytes) {
            Out = TKeptResult();
            return false;
        }
    }
    return true;
}

bool ShowKeptResultInGrid(const TKeptResult& Result, TStringGrid* Grid)
{
    auto cells = std::make_shared<TKeptCells>();
    if (!cells->Init(Result))
        return false;
    Grid->BeginUpdate();
    Grid->SetCellSource(cells);
    SetGridDataRowCount(Grid, Result.RowCount);
    Grid->SetColCount(Result.ColCount);
    for (int c = 0; c < Result.ColCount; ++c) {
        Grid->SetColReadOnly(c, true);
        Grid->SetColWidths(c, Result.Widths.value(c, 64));
        Grid->SetColAlignment(c, Qt::Alignment(Result.Alignments.value(c, int(Qt::AlignLeft | Qt::AlignVCenter))));
        Grid->SetColWordWrap(c, Result.Wraps.value(c));
        if (Grid->FixedRows() > 0)
            Grid->SetCells(c, 0, Result.Headers.value(c));
    }
    if (Grid->FooterShown()) {
        const int footer = Grid->RowCount() - 1;
        for (int c = 0; c < Result.ColCount; ++c)
            Grid->SetCells(c, footer, Result.Footer.value(c));
    }
    Grid->EndUpdate();
    return true;
}

// ---- packing

QByteArray PackKeptResult(const TKeptResult& r)
{
    QByteArray raw;
    raw.reserve(r.Cells.size() + 4096);
    {
        QDataStream ds(&raw, QIODevice::WriteOnly);
        ds.setVersion(QDataStream::Qt_6_4);
        const TQuerySnapshot& q = r.Query;
        ds << kMagic << q.Module << q.View << q.StartDate << q.EndDate << q.Conditions << q.QueryTime
           << qint32(r.ColCount) << r.NumberedRows << qint32(r.RowCount) << r.Headers << r.Widths << r.Alignments
           << r.Wraps << r.SortKinds << r.Footer << r.Cells;
    }
    return qCompress(raw, kCompressLevel);
}

bool UnpackKeptResult(const QByteArray& Packed, TKeptResult& r)
{
    r = TKeptResult();
    const QByteArray raw = qUncompress(Packed);
    if (raw.isEmpty())
        return false;
    QDataStream ds(raw);
    ds.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    qint32 cols = 0, rows = 0;
    TQuerySnapshot& q = r.Query;
    ds >> magic;
    if (magic != kMagic)
        return false;
    ds >> q.Module >> q.View >> q.StartDate >> q.EndDate >> q.Conditions >> q.QueryTime >> cols >> r.NumberedRows >>
        rows >> r.Headers >> r.Widths >> r.Alignments >> r.Wraps >> r.SortKinds >> r.Footer >> r.Cells;
    r.ColCount = cols;
    r.RowCount = rows;
    const bool ok = ds.status() == QDataStream::Ok && ds.atEnd() && cols >= 0 && rows >= 0 &&
                    r.Headers.size() == cols && r.Widths.size() == cols && r.Alignments.size() == cols &&
                    r.Wraps.size() == cols && r.SortKinds.size() == cols &&
                    (r.Footer.isEmpty() || r.Footer.size() == cols);
    if (!ok)
        r = TKeptResult();
    return ok;
}

// ---- the file

TOfflineCache::TOfflineCache(const QString& FileName, std::shared_ptr<const TOfflineKey> Key, int MaxResults,
                             qint64 MaxBytes)
    : MaxResults(MaxResults),
      MaxBytes(MaxBytes),
      MaxDays(Config().OfflineMaxDays),
      Now(Seams::Now()),
      m_file(FileName),
      m_key(std::move(Key))
{
}

QString TOfflineCache::UserFile(int UserID)
{
    return QDir(Folder()).filePath(QStringLiteral("offline-%1.sqlite").arg(UserID));
}

QString TOfflineCache::Folder()
{
    // The program's own folder, as the updater has it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("lumo_cy"));
}

QString TOfflineCache::MakeKey(const QStringList& Parts)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(Parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

// The folder private (0700) and the file created private (0600); a file another version left
// readable to others is made private too.
bool prepareFile(const QString& file, QString& note)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        note = QStringLiteral("无法创建离线数据文件夹 %1").arg(folder);
        return false;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QFile f(file);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, owner)) {
            note = QStringLiteral("无法创建离线数据文件 %1：%2").arg(file, f.errorString());
            return false;
        }
        f.close();
        return true;
    }
    const QFileDevice::Permissions p = f.permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (p & others)
        f.setPermissions(p & ~others);
    return true;
}

const QString kAside = QStringLiteral(".unreadable");

// Sets a file that is not a cache aside (one such copy kept), with its journal, which would
// otherwise be played into the new file. Its age counts from now.
void setAside(const QString& file, const QDateTime& now)
{
    const QString aside = file + kAside;
    QFile::remove(aside);
    if (QFile::rename(file, aside)) {
        QFile f(aside);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(now, QFileDevice::FileModificationTime);
    } else {
        QFile::remove(file);
    }
    QFile::remove(file + QStringLiteral("-journal"));
}

// Overwrites a file before removing it: used for the plain copies an earlier version wrote.
void wipe(const QString& file)
{
    for (const QString& name : {file, file + QStringLiteral("-journal")}) {
        QFile f(name);
        if (f.open(QIODevice::ReadWrite)) {
            const QByteArray zeros(64 * 1024, '\0');
            for (qint64 left = f.size(); left > 0; left -= zeros.size())
                f.write(zeros.constData(), qMin<qint64>(left, zeros.size()));
            f.flush();
            ::fsync(f.handle());
            f.close();
        }
        QFile::remove(name);
    }
}

// A copy set aside goes once it is older than the results it could have held.
void removeAgedAside(const QString& aside, const QDateTime& cutoff)
{
    const QFileInfo info(aside);
    if (info.exists() && info.lastModified() < cutoff)
        QFile::remove(aside);
}

// The format of an open file: 0 new (empty), kFormat ours, kPlainFormat the earlier version's,
// -1 unreadable (Error set).
int fileFormat(TSqliteFile& db)
{
    QSqlQuery q(db.Db());
    if (!db.Exec(q, QStringLiteral("pragma user_version")) || !q.next()) {
        if (db.Error.type() == QSqlError::NoError)
            db.Error = QSqlError(QString(), QStringLiteral("no user_version"), QSqlError::UnknownError, kSqliteNotADb);
        return -1;
    }
    return q.value(0).toInt();
}

QByteArray probeData(int user) { return QByteArrayLiteral("lumo offline probe\x1f") + QByteArray::number(user); }

// A row is bound to its employee, to what was asked (the key is made from the module, the view,
// the grid and the statement) and to when it was kept: moved to another row, file or time, it
// no longer opens.
QByteArray rowData(int user, const QString& key, qint64 stored)
{
    return QByteArrayLiteral("lumo offline row\x1f") + QByteArray::number(user) + '\x1f' + key.toUtf8() + '\x1f' +
           QByteArray::number(stored);
}

enum class TKeyFit { Fits, Other, Unreadable };

// Whether the file's rows were sealed by Key: its salt and costs, and a probe only Key opens.
TKeyFit keyFits(TSqliteFile& db, const TOfflineKey& key)
{
    QSqlQuery q(db.Db());
    if (!db.Exec(q, QStringLiteral("select salt, ops, mem, probe from meta")))
        return TKeyFit::Unreadable;
    if (!q.next()) {
        db.Error = QSqlError(QString(), QStringLiteral("no key parameters"), QSqlError::UnknownError, kSqliteCorrupt);
        return TKeyFit::Unreadable;
    }
    QByteArray plain;
    const bool fits = q.value(0).toByteArray() == key.Salt() && q.value(1).toULongLong() == key.Ops() &&
                      q.value(2).toLongLong() == key.Mem() &&
                      key.Open(q.value(3).toByteArray(), probeData(key.UserID()), plain) &&
                      plain == probeData(key.UserID());
    return fits ? TKeyFit::Fits : TKeyFit::Other;
}

// The salt and costs a file's key was derived with; false when the file holds none we accept.
bool readKeyParameters(const QString& file, QByteArray& salt, quint64& ops, qint64& mem)
{
    if (!QFileInfo::exists(file))
        return false;
    TSqliteFile db(file, true);
    if (!db.Open() || fileFormat(db) != kFormat)
        return false;
    QSqlQuery q(db.Db());
    if (!db.Exec(q, QStringLiteral("select salt, ops, mem from meta")) || !q.next())
        return false;
    salt = q.value(0).toByteArray();
    ops = q.value(1).toULongLong();
    mem = q.value(2).toLongLong();
    return salt.size() == TOfflineKey::SaltBytes && TOfflineKey::CostsAcceptable(ops, mem);
}

qint64 cutoffOf(const QDateTime& now, int maxDays) { return now.toSecsSinceEpoch() - qint64(maxDays) * 86400; }

enum class TStoreOutcome { Stored, Failed, NotACache, OtherKey, Plain };

TStoreOutcome storeOnce(const QString& file, const TOfflineKey& key, const QString& lookup, const QByteArray& packed,
                        const TOfflineCache& bounds, QString& note)
{
    TSqliteFile db(file, false);
    int format = db.Open() ? fileFormat(db) : -1;
    auto failed = [&] {
        note = QStringLiteral("离线数据文件无法写入（%1），未保存离线副本。").arg(db.ErrorText());
        return TStoreOutcome::Failed;
    };
    if (format == kPlainFormat)
        return TStoreOutcome::Plain;
    if (format > 0 && format != kFormat) {
        db.Error =
            QSqlError(QString(), QStringLiteral("format %1").arg(format), QSqlError::UnknownError, kSqliteNotADb);
        format = -1;
    }
    if (format < 0)
        return db.NotADatabase() ? TStoreOutcome::NotACache : failed();
    // Freed pages are overwritten: a result deleted for its age leaves nothing behind.
    if (!db.Exec(QStringLiteral("pragma secure_delete = on")))
        return failed();
    if (format == 0) {
        QByteArray probe = key.Seal(probeData(key.UserID()), probeData(key.UserID()));
        if (!(db.Exec(QStringLiteral("pragma auto_vacuum = full")) &&
              db.Exec(QStringLiteral("create table if not exists meta (salt blob not null, ops integer not null, "
                                     "mem integer not null, probe blob not null)")) &&
              db.Exec(QStringLiteral("insert into meta (salt, ops, mem, probe) values (?, ?, ?, ?)"),
                      {key.Salt(), qint64(key.Ops()), key.Mem(), probe}) &&
              db.Exec(QStringLiteral("create table if not exists kept (name blob primary key, seq integer not null, "
                                     "stored integer not null, bytes integer not null, data blob not null)")) &&
              db.Exec(QStringLiteral("pragma user_version = %1").arg(kFormat))))
            return failed();
    } else {
        const TKeyFit fit = keyFits(db, key);
        if (fit == TKeyFit::Other)
            return TStoreOutcome::OtherKey;
        // No key parameters (or no table for them): not a file of ours.
        if (fit == TKeyFit::Unreadable)
            return db.NotADatabase() || db.Error.nativeErrorCode() == kSqliteError ? TStoreOutcome::NotACache
                                                                                   : failed();
    }
    const qint64 stored = bounds.Now.toSecsSinceEpoch();
    const QByteArray sealed = key.Seal(packed, rowData(key.UserID(), lookup, stored));
    QSqlDatabase handle = db.Db();
    if (!handle.transaction()) {
        db.Error = handle.lastError();
        return failed();
    }
    QSqlQuery q(handle);
    bool ok = db.Exec(q, QStringLiteral("delete from kept where stored < ?"), {cutoffOf(bounds.Now, bounds.MaxDays)}) &&
              db.Exec(q,
                      QStringLiteral("insert or replace into kept (name, seq, stored, bytes, data) values (?, "
                                     "(select coalesce(max(seq), 0) + 1 from kept), ?, ?, ?)"),
                      {key.NameOf(lookup), stored, qint64(sealed.size()), sealed}) &&
              db.Exec(q, QStringLiteral("select name, bytes from kept order by seq desc"));
    if (ok) {
        // The newest first; what no longer fits goes.
        QList<QByteArray> drop;
        int count = 0;
        qint64 total = 0;
        while (q.next()) {
            ++count;
            total += q.value(1).toLongLong();
            if (count > bounds.MaxResults || total > bounds.MaxBytes)
                drop << q.value(0).toByteArray();
        }
        q.finish();
        for (const QByteArray& name : drop)
            ok = ok && db.Exec(q, QStringLiteral("delete from kept where name = ?"), {name});
    }
    if (!ok || !handle.commit()) {
        if (db.Error.type() == QSqlError::NoError)
            db.Error = handle.lastError();
        q.finish();
        handle.rollback();
        return failed();
    }
    return TStoreOutcome::Stored;
}

}  // namespace

bool TOfflineCache::Store(const QString& Key, const TKeptResult& Result)
{
    m_note.clear();
    if (!m_key) {
        m_note = QStringLiteral("未登录，未保存离线副本。");
        return false;
    }
    if (MaxDays <= 0)
        return false;
    const QByteArray packed = PackKeptResult(Result);
    if (packed.size() > MaxBytes) {
        m_note = QStringLiteral("结果太大（%1 MB），未保存离线副本。").arg(double(packed.size()) / 1048576, 0, 'f', 1);
        return false;
    }
    const QDateTime cutoff = QDateTime::fromSecsSinceEpoch(cutoffOf(Now, MaxDays));
    removeAgedAside(m_file + kAside, cutoff);
    if (!prepareFile(m_file, m_note))
        return false;
    TStoreOutcome outcome = storeOnce(m_file, *m_key, Key, packed, *this, m_note);
    if (outcome == TStoreOutcome::NotACache || outcome == TStoreOutcome::OtherKey || outcome == TStoreOutcome::Plain) {
        // Damaged, another program's or another key's: begun anew, the old one kept aside for a
        // while. The earlier version's plain copy is not kept at all.
        const TStoreOutcome first = outcome;
        if (first == TStoreOutcome::Plain)
            wipe(m_file);
        else
            setAside(m_file, Now);
        if (!prepareFile(m_file, m_note))
            return false;
        outcome = storeOnce(m_file, *m_key, Key, packed, *this, m_note);
        if (outcome == TStoreOutcome::Stored)
            m_note = first == TStoreOutcome::Plain
                         ? QStringLiteral("旧版本未加密的离线数据文件已删除，并重新建立。")
                         : QStringLiteral("离线数据文件无法读取，已另存为 %1.unreadable 并重新建立。")
                               .arg(QFileInfo(m_file).fileName());
        else if (outcome != TStoreOutcome::Failed)
            m_note = QStringLiteral("离线数据文件无法建立，未保存离线副本。");
    }
    return outcome == TStoreOutcome::Stored;
}

bool TOfflineCache::Load(const QString& Key, TKeptResult& Result)
{
    m_note.clear();
    Result = TKeptResult();
    // Without the employee's key of this run there is no copy to read.
    if (!m_key || MaxDays <= 0 || !QFileInfo::exists(m_file))
        return false;
    TSqliteFile db(m_file, true);
    const int format = db.Open() ? fileFormat(db) : -1;
    // The earlier version's plain copy is not read: it goes at the next start or store.
    if (format == 0 || format == kPlainFormat)
        return false;
    if (format != kFormat) {
        m_note = format < 0 ? QStringLiteral("离线数据文件无法读取（%1），已略过。").arg(db.ErrorText())
                            : QStringLiteral("离线数据文件的格式未知，已略过。");
        return false;
    }
    const TKeyFit fit = keyFits(db, *m_key);
    if (fit == TKeyFit::Unreadable)
        m_note = QStringLiteral("离线数据文件无法读取（%1），已略过。").arg(db.ErrorText());
    // Sealed by another key (another password): not this sign-in's copy.
    if (fit != TKeyFit::Fits)
        return false;
    QSqlQuery q(db.Db());
    if (!db.Exec(q, QStringLiteral("select stored, data from kept where name = ?"), {m_key->NameOf(Key)})) {
        m_note = QStringLiteral("离线数据文件无法读取（%1），已略过。").arg(db.ErrorText());
        return false;
    }
    if (!q.next())
        return false;
    const qint64 stored = q.value(0).toLongLong();
    // Past its age (the program has run since it was kept): as if gone.
    if (stored < cutoffOf(Now, MaxDays))
        return false;
    QByteArray packed;
    if (!m_key->Open(q.value(1).toByteArray(), rowData(m_key->UserID(), Key, stored), packed) ||
        !UnpackKeptResult(packed, Result)) {
        Result = TKeptResult();
        m_note = QStringLiteral("离线数据已损坏，已略过。");
        return false;
    }
    return true;
}

void TOfflineCache::Sweep(const QString& Folder, int MaxDays, const QDateTime& Now)
{
    const qint64 cutoff = cutoffOf(Now, MaxDays);
    const QDir dir(Folder);
    for (const QString& name : dir.entryList({QStringLiteral("offline-*.sqlite")}, QDir::Files)) {
        const QString file = dir.filePath(name);
        bool plain = false;
        {
            TSqliteFile db(file, false);
            const int format = db.Open() ? fileFormat(db) : -1;
            plain = format == kPlainFormat;
            if (format == kFormat && db.Exec(QStringLiteral("pragma secure_delete = on")) &&
                !db.Exec(QStringLiteral("delete from kept where stored < ?"), {cutoff}))
                qWarning("offline copies: aged results of %s not deleted: %s", qPrintable(name),
                         qPrintable(db.ErrorText()));
        }
        if (plain)
            wipe(file);
    }
    for (const QString& name : dir.entryList({QStringLiteral("offline-*.sqlite") + kAside}, QDir::Files))
        removeAgedAside(dir.filePath(name), QDateTime::fromSecsSinceEpoch(cutoff));
}

// ---- the key of this run, and the work behind the pages

namespace {
std::mutex storeLock;
std::future<void> storeRunning;

std::mutex keyLock;
std::shared_ptr<const TOfflineKey> heldKey;

void holdKey(std::shared_ptr<const TOfflineKey> key)
{
    std::shared_ptr<const TOfflineKey> old;
    {
        std::lock_guard<std::mutex> lock(keyLock);
        old = std::move(heldKey);
        heldKey = std::move(key);
    }
    // The old key is wiped here, or by the last store still holding it.
}

std::shared_ptr<const TOfflineKey> keyHeldFor(int user)
{
    std::lock_guard<std::mutex> lock(keyLock);
    return heldKey && heldKey->UserID() == user ? heldKey : nullptr;
}

void waitLocked()
{
    if (storeRunning.valid())
        storeRunning.wait();
}

// Runs work on a thread of its own after the work begun before it.
void runBehind(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(storeLock);
    // A write under way finishes while the application still exists. The SQL module cleans up
    // its connections in a routine of its own at the end too: made to register it first (a
    // connection made and dropped here), it runs after this one, which is added later.
    static const bool atEnd = [] {
        {
            const QString name = QStringLiteral("offline-start");
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            QSqlDatabase::removeDatabase(name);
        }
        qAddPostRoutine(OfflineSignOut);
        return true;
    }();
    Q_UNUSED(atEnd);
    waitLocked();
    storeRunning = std::async(std::launch::async, std::move(work));
}

// The password for the length of the derivation only, in memory that is wiped when freed.
struct TSecret {
    explicit TSecret(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        size = size_t(utf8.size());
        bytes = static_cast<char*>(sodium_malloc(qMax<size_t>(size, 1)));
        if (bytes)
            std::memcpy(bytes, utf8.constData(), size);
        sodium_memzero(utf8.data(), size);
    }
    ~TSecret()
    {
        if (bytes)
            sodium_free(bytes);
    }
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    char* bytes = nullptr;
    size_t size = 0;
};
}  // namespace

void OfflineSignIn(int UserID, const QString& Password)
{
    holdKey(nullptr);
    if (sodium_init() < 0)
        return;
    auto secret = std::make_shared<TSecret>(Password);
    const QString file = TOfflineCache::UserFile(UserID);
    static const bool atExit = [] {
        // The program's end through the seam skips the routines of the application object.
        Seams::AddExitProc(OfflineSignOut);
        return true;
    }();
    Q_UNUSED(atExit);
    runBehind([UserID, secret, file] {
        // The salt of the employee's file, so its rows open again; a new one for a new file.
        QByteArray salt;
        quint64 ops = TOfflineKey::DefaultOps;
        qint64 mem = TOfflineKey::DefaultMem;
        if (!readKeyParameters(file, salt, ops, mem)) {
            salt = TOfflineKey::NewSalt();
            ops = TOfflineKey::DefaultOps;
            mem = TOfflineKey::DefaultMem;
        }
        auto key = secret->bytes
                       ? TOfflineKey::Derive(UserID, QByteArray::fromRawData(secret->bytes, qsizetype(secret->size)),
                                             salt, ops, mem)
                       : nullptr;
        if (!key)
            qWarning("offline copies: no key for this sign-in, results are not kept");
        holdKey(std::move(key));
    });
}

void OfflineSignOut()
{
    WaitForBackgroundStores();
    holdKey(nullptr);
}

std::shared_ptr<const TOfflineKey> OfflineKeyOf(int UserID)
{
    WaitForBackgroundStores();
    return keyHeldFor(UserID);
}

void SweepOfflineCopiesInBackground()
{
    const QString folder = TOfflineCache::Folder();
    const int maxDays = Config().OfflineMaxDays;
    const QDateTime now = Seams::Now();
    runBehind([folder, maxDays, now] { TOfflineCache::Sweep(folder, maxDays, now); });
}

void StoreInBackground(const QString& FileName, int UserID, const QString& Key, TKeptResult Result)
{
    // The settings and the time are read here, on the page's thread.
    TOfflineCache made(FileName, nullptr);
    runBehind([made, UserID, Key, kept = std::move(Result)] {
        // The key of the sign-in before this store; derived by the time it runs.
        TOfflineCache cache = made;
        cache.SetKey(keyHeldFor(UserID));
        const bool stored = cache.Store(Key, kept);
        if (!cache.Note().isEmpty())
            qWarning("offline copy%s: %s", stored ? "" : " not kept", qPrintable(cache.Note()));
    });
}

void WaitForBackgroundStores()
{
    std::lock_guard<std::mutex> lock(storeLock);
    waitLocked();
}
