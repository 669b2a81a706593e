#include "OfflineCache.h"

#include "Grid.h"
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

#include <future>
#include <mutex>

#include <sys/stat.h>

namespace {

constexpr quint32 kMagic = 0x4C4B5231;  // "LKR1"
constexpr int kFormat = 1;              // the file's user_version
// Figures compress well already at a fast level; writing must not hold the page long.
constexpr int kCompressLevel = 3;
// SQLite's primary result codes for a file that is not (or no longer) a database.
const QString kSqliteCorrupt = QStringLiteral("11");
const QString kSqliteNotADb = QStringLiteral("26");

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

TOfflineCache::TOfflineCache(const QString& FileName, int MaxResults, qint64 MaxBytes)
    : MaxResults(MaxResults), MaxBytes(MaxBytes), m_file(FileName)
{
}

QString TOfflineCache::UserFile(int UserID)
{
    // The program's own folder, as the updater has it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("lumo_cy/offline-%1.sqlite").arg(UserID));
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

// Sets a file that is not a cache aside (one such copy kept), with its journal, which would
// otherwise be played into the new file.
void setAside(const QString& file)
{
    const QString aside = file + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (!QFile::rename(file, aside))
        QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

// The format of an open file: 0 new (empty), kFormat ours, -1 unreadable (Error set).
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

}  // namespace

namespace {
enum class TStoreOutcome { Stored, Failed, NotACache };

TStoreOutcome storeOnce(const QString& file, const QString& key, const QByteArray& packed, int maxResults,
                        qint64 maxBytes, QString& note)
{
    TSqliteFile db(file, false);
    int format = db.Open() ? fileFormat(db) : -1;
    if (format > 0 && format != kFormat) {
        db.Error =
            QSqlError(QString(), QStringLiteral("format %1").arg(format), QSqlError::UnknownError, kSqliteNotADb);
        format = -1;
    }
    auto failed = [&] {
        note = QStringLiteral("离线数据文件无法写入（%1），未保存离线副本。").arg(db.ErrorText());
        return TStoreOutcome::Failed;
    };
    if (format < 0)
        return db.NotADatabase() ? TStoreOutcome::NotACache : failed();
    if (format == 0 && !(db.Exec(QStringLiteral("pragma auto_vacuum = full")) &&
                         db.Exec(QStringLiteral("create table if not exists kept (key text primary key, seq integer "
                                                "not null, bytes integer not null, data blob not null)")) &&
                         db.Exec(QStringLiteral("pragma user_version = %1").arg(kFormat))))
        return failed();
    QSqlDatabase handle = db.Db();
    if (!handle.transaction()) {
        db.Error = handle.lastError();
        return failed();
    }
    QSqlQuery q(handle);
    bool ok = db.Exec(q,
                      QStringLiteral("insert or replace into kept (key, seq, bytes, data) values (?, "
                                     "(select coalesce(max(seq), 0) + 1 from kept), ?, ?)"),
                      {key, qint64(packed.size()), packed}) &&
              db.Exec(q, QStringLiteral("select key, bytes from kept order by seq desc"));
    if (ok) {
        // The newest first; what no longer fits goes.
        QStringList drop;
        int count = 0;
        qint64 total = 0;
        while (q.next()) {
            ++count;
            total += q.value(1).toLongLong();
            if (count > maxResults || total > maxBytes)
                drop << q.value(0).toString();
        }
        q.finish();
        for (const QString& k : drop)
            ok = ok && db.Exec(q, QStringLiteral("delete from kept where key = ?"), {k});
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
    const QByteArray packed = PackKeptResult(Result);
    if (packed.size() > MaxBytes) {
        m_note = QStringLiteral("结果太大（%1 MB），未保存离线副本。").arg(double(packed.size()) / 1048576, 0, 'f', 1);
        return false;
    }
    if (!prepareFile(m_file, m_note))
        return false;
    TStoreOutcome outcome = storeOnce(m_file, Key, packed, MaxResults, MaxBytes, m_note);
    if (outcome == TStoreOutcome::NotACache) {
        // Damaged, or another program's: begun anew, the old one kept aside for a look.
        setAside(m_file);
        if (!prepareFile(m_file, m_note))
            return false;
        outcome = storeOnce(m_file, Key, packed, MaxResults, MaxBytes, m_note);
        if (outcome == TStoreOutcome::Stored)
            m_note = QStringLiteral("离线数据文件无法读取，已另存为 %1.unreadable 并重新建立。")
                         .arg(QFileInfo(m_file).fileName());
        else if (outcome == TStoreOutcome::NotACache)
            m_note = QStringLiteral("离线数据文件无法建立，未保存离线副本。");
    }
    return outcome == TStoreOutcome::Stored;
}

bool TOfflineCache::Load(const QString& Key, TKeptResult& Result)
{
    m_note.clear();
    Result = TKeptResult();
    if (!QFileInfo::exists(m_file))
        return false;
    TSqliteFile db(m_file, true);
    int format = db.Open() ? fileFormat(db) : -1;
    if (format == 0)
        return false;
    if (format != kFormat) {
        m_note = format < 0 ? QStringLiteral("离线数据文件无法读取（%1），已略过。").arg(db.ErrorText())
                            : QStringLiteral("离线数据文件的格式未知，已略过。");
        return false;
    }
    QSqlQuery q(db.Db());
    if (!db.Exec(q, QStringLiteral("select data from kept where key = ?"), {Key})) {
        m_note = QStringLiteral("离线数据文件无法读取（%1），已略过。").arg(db.ErrorText());
        return false;
    }
    if (!q.next())
        return false;
    if (!UnpackKeptResult(q.value(0).toByteArray(), Result)) {
        m_note = QStringLiteral("离线数据已损坏，已略过。");
        return false;
    }
    return true;
}

// ---- writing behind the page

namespace {
std::mutex storeLock;
std::future<void> storeRunning;

void waitLocked()
{
    if (storeRunning.valid())
        storeRunning.wait();
}
}  // namespace

void StoreInBackground(const QString& FileName, const QString& Key, TKeptResult Result)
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
        qAddPostRoutine(WaitForBackgroundStores);
        return true;
    }();
    Q_UNUSED(atEnd);
    waitLocked();
    storeRunning = std::async(std::launch::async, [FileName, Key, kept = std::move(Result)] {
        TOfflineCache cache(FileName);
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
