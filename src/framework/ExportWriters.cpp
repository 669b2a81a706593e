#include "UExport.h"
#include "AtomicFile.h"

#include "Grid.h"
#include "PubFunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The CSV and XLSX writers of an export.

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The mode a file the user makes gets: 0666 less his umask (mkstemp gives 0600 whatever it is).
// Read from the system where it tells it: setting the umask to read it races with other threads.
mode_t userFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(0666 & ~mask);
        }
    }
    const mode_t mask = ::umask(0077);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

// A file written beside its target under a hidden temporary name, renamed over the target only
// when complete; removed otherwise.
class TTempBeside {
public:
    explicit TTempBeside(const QString& target) : FTarget(QFileInfo(target).absoluteFilePath())
    {
        const QFileInfo info(FTarget);
        FPath =
            QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        FFd = ::mkstemp(FPath.data());
        if (FFd < 0)
            FError = QStringLiteral("无法在文件夹“%1”中写入文件（%2），请另选一个文件夹。")
                         .arg(QDir::toNativeSeparators(info.absolutePath()), systemError(errno));
    }
    ~TTempBeside()
    {
        closeFd();
        if (!FCommitted && !FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    bool Ok() const { return FFd >= 0 || FClosed; }
    QString Error() const { return FError; }
    const char* Path() const { return FPath.constData(); }

    bool Write(const QByteArray& data)
    {
        return AtomicFile::WriteAll(FFd, data.constData(), size_t(data.size())) || writeFailed(errno);
    }

    // Closes the descriptor; the file stays for another writer to fill by name. False when the
    // system reports a late write error at the close.
    bool closeFd()
    {
        if (FFd < 0)
            return true;
        const bool closed = ::close(FFd) == 0;
        FFd = -1;
        FClosed = true;
        return closed || writeFailed(errno);
    }

    // Flushed to disk, given the mode the user's umask allows, then the target's name.
    bool Commit()
    {
        int fd = FFd;
        if (fd < 0)
            fd = ::open(FPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return writeFailed(errno);
        const bool synced = ::fchmod(fd, userFileMode()) == 0 && ::fsync(fd) == 0;
        const int err = errno;
        if (fd != FFd)
            ::close(fd);
        if (!closeFd())
            return false;
        if (!synced)
            return writeFailed(err);
        if (::rename(FPath.constData(), QFile::encodeName(FTarget).constData()) != 0) {
            FError =
                QStringLiteral("无法保存文件“%1”（%2）。").arg(QDir::toNativeSeparators(FTarget), systemError(errno));
            return false;
        }
        FCommitted = true;
        return true;
    }

    bool writeFailed(int err)
    {
        FError = QStringLiteral("写入文件“%1”失败（%2）。").arg(QDir::toNativeSeparators(FTarget), systemError(err));
        return false;
    }
    QString Target() const { return FTarget; }

private:
    QString FTarget;
    QByteArray FPath;
    int FFd = -1;
    bool FClosed = false;
    bool FCommitted = false;
    QString FError;
};

constexpr int ProgressStep = 1000;

// The query's header block, and the find text when the rows shown are only those it keeps.
QVector<QPair<QString, QString>> headerLines(const TExportTable& table, const TQuerySnapshot& snapshot)
{
    auto lines = ExportHeaderLines(snapshot);
    if (!table.FilterText().isEmpty())
        lines.append({QStringLiteral("查找"), table.FilterText()});
    return lines;
}

bool reportProgress(const TExportProgress& progress, int done, int total) { return !progress || progress(done, total); }

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
QString csvField(const QString& s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\r')) &&
        !s.contains(QLatin1Char('\n')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A spreadsheet takes a text starting with one of these for a formula ("=HYPERLINK(...)" in a
// product name); the leading quote keeps it text. Figure columns are left alone, so that
// negative numbers stay numbers.
QString csvText(const QString& s)
{
    if (!s.isEmpty() && QStringLiteral("=+-@\t\r").contains(s.front()))
        return QLatin1Char('\'') + s;
    return s;
}

QByteArray csvLine(const QStringList& fields)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += csvField(fields[i]);
    }
    line += QLatin1String("\r\n");
    return line.toUtf8();
}

TExportResult writeCsv(const TExportTable& table, const TQuerySnapshot& snapshot, TTempBeside& file,
                       const TExportProgress& progress)
{
    const int cols = table.ColumnCount();
    const int rows = table.RowCount();
    QByteArray buffer("\xEF\xBB\xBF");
    // The module's name, the conditions' values, the find text and the captions are the
    // database's or the user's text like any cell.
    for (const auto& line : headerLines(table, snapshot))
        buffer += csvLine({csvText(line.first), csvText(line.second)});
    buffer += "\r\n";
    QStringList fields;
    for (int c = 0; c < cols; ++c)
        fields << csvText(table.Caption(c));
    buffer += csvLine(fields);
    const auto cellText = [&](int c, const QString& s) {
        return table.Column(c).Kind == TExportKind::Text ? csvText(s) : s;
    };
    for (int r = 0; r < rows; ++r) {
        if (r % ProgressStep == 0 && !reportProgress(progress, r, rows))
            return {TExportResult::Cancelled, QString()};
        fields.clear();
        for (int c = 0; c < cols; ++c)
            fields << cellText(c, table.Cell(c, r));
        buffer += csvLine(fields);
        if (buffer.size() >= (1 << 20)) {
            if (!file.Write(buffer))
                return {TExportResult::Failed, file.Error()};
            buffer.clear();
        }
    }
    if (table.HasFooter()) {
        fields.clear();
        for (int c = 0; c < cols; ++c)
            fields << cellText(c, table.FooterCell(c));
        buffer += csvLine(fields);
    }
    if (!file.Write(buffer))
        return {TExportResult::Failed, file.Error()};
    if (!reportProgress(progress, rows, rows))
        return {TExportResult::Cancelled, QString()};
    return {TExportResult::Done, QString()};
}

// A cell of a figure column as a number: the grid's fixed-point text (with "%" for a percentage).
// Integers and figures of more than 15 digits stay text, since a double would change them.
bool cellNumber(const QString& text, const TExportColumn& col, double& value)
{
    if (col.Kind == TExportKind::Text)
        return false;
    QString s = text.trimmed();
    if (col.Percent) {
        if (!s.endsWith(QLatin1Char('%')))
            return false;
        s.chop(1);
    }
    int i = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const QChar ch = s.at(i);
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            ++digits;
        else if (ch == QLatin1Char('.') && !point && col.Kind == TExportKind::Float && digits > 0)
            point = true;
        else
            return false;
    }
    if (digits == 0 || digits > 15 || s.endsWith(QLatin1Char('.')))
        return false;
    bool ok = false;
    value = s.toDouble(&ok);
    if (!ok)
        return false;
    if (col.Percent)
        value /= 100;
    return true;
}

QByteArray numberFormat(const TExportColumn& col)
{
    if (col.Kind == TExportKind::Float && col.Decimals < 0)
        return "General";
    QByteArray f = "0";
    if (col.Kind == TExportKind::Float && col.Decimals > 0)
        f += "." + QByteArray(col.Decimals, '0');
    if (col.Percent)
        f += "%";
    return f;
}

// A cell's text within the length a sheet cell holds (32767 characters).
QByteArray sheetText(const QString& s)
{
    constexpr int maxChars = 32767;
    if (s.size() <= maxChars)
        return s.toUtf8();
    int n = maxChars;
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n).toUtf8();
}

// Sheet names: at most 31 characters, none of []:*?/\.
QByteArray sheetName(const QString& module)
{
    QString name = module;
    for (const char* bad : {"[", "]", ":", "*", "?", "/", "\\"})
        name.remove(QLatin1String(bad));
    name = name.trimmed().left(31);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')) || name.isEmpty())
        return QByteArray("报表");
    return name.toUtf8();
}

struct TWorkbookFree {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

TExportResult writeXlsx(const TExportTable& table, const TQuerySnapshot& snapshot, TTempBeside& file,
                        const TExportProgress& progress)
{
    const auto header = headerLines(table, snapshot);
    const int cols = table.ColumnCount();
    const int rows = table.RowCount();
    const int captionRow = int(header.size()) + 1;
    const qint64 lastRow = qint64(captionRow) + rows + (table.HasFooter() ? 1 : 0);
    if (lastRow >= LXW_ROW_MAX || cols > LXW_COL_MAX)
        return {TExportResult::Failed,
                QStringLiteral("共 %1 行 %2 列，超过 XLSX 文件一张表的上限（%3 行，%4 列），请改用 CSV 格式。")
                    .arg(rows)
                    .arg(cols)
                    .arg(LXW_ROW_MAX)
                    .arg(LXW_COL_MAX)};
    file.closeFd();  // the library writes the file by its name
    lxw_workbook_options options{};
    std::unique_ptr<lxw_workbook, TWorkbookFree> wb(workbook_new_opt(file.Path(), &options));
    if (!wb)
        return {TExportResult::Failed, QStringLiteral("无法创建 XLSX 文件。")};
    const QByteArray name = sheetName(snapshot.Module);
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), name.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb.get(), nullptr);
    if (!ws)
        return {TExportResult::Failed, QStringLiteral("无法创建 XLSX 文件。")};

    lxw_format* bold = workbook_add_format(wb.get());
    format_set_bold(bold);
    QVector<lxw_format*> cellFormats(cols, nullptr), footerFormats(cols, bold);
    for (int c = 0; c < cols; ++c) {
        const TExportColumn& col = table.Column(c);
        if (col.Kind == TExportKind::Text)
            continue;
        const QByteArray f = numberFormat(col);
        cellFormats[c] = workbook_add_format(wb.get());
        format_set_num_format(cellFormats[c], f.constData());
        footerFormats[c] = workbook_add_format(wb.get());
        format_set_num_format(footerFormats[c], f.constData());
        format_set_bold(footerFormats[c]);
    }

    lxw_error err = LXW_NO_ERROR;
    auto text = [&](lxw_row_t r, lxw_col_t c, const QString& s, lxw_format* f) {
        if (s.isEmpty() || err != LXW_NO_ERROR)
            return;
        err = worksheet_write_string(ws, r, c, sheetText(s).constData(), f);
    };
    auto cell = [&](lxw_row_t r, int c, const QString& s, lxw_format* numberFmt, lxw_format* textFmt) {
        double v = 0;
        if (err == LXW_NO_ERROR && cellNumber(s, table.Column(c), v))
            err = worksheet_write_number(ws, r, lxw_col_t(c), v, numberFmt);
        else
            text(r, lxw_col_t(c), s, textFmt);
    };

    for (int i = 0; i < header.size(); ++i) {
        text(lxw_row_t(i), 0, header[i].first, bold);
        text(lxw_row_t(i), 1, header[i].second, nullptr);
    }
    for (int c = 0; c < cols; ++c) {
        // Grid pixels as the sheet's; the first column wide enough for the header labels.
        const int px = qBound(24, table.ColumnWidth(c), 600);
        worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c), c == 0 ? qMax(px, 72) : px, nullptr);
        text(lxw_row_t(captionRow), lxw_col_t(c), table.Caption(c), bold);
    }
    worksheet_freeze_panes(ws, lxw_row_t(captionRow + 1), 0);
    for (int r = 0; r < rows; ++r) {
        if (r % ProgressStep == 0 && !reportProgress(progress, r, rows))
            return {TExportResult::Cancelled, QString()};
        const lxw_row_t row = lxw_row_t(captionRow + 1 + r);
        for (int c = 0; c < cols; ++c)
            cell(row, c, table.Cell(c, r), cellFormats[c], nullptr);
        if (err != LXW_NO_ERROR)
            break;
    }
    if (table.HasFooter())
        for (int c = 0; c < cols; ++c)
            cell(lxw_row_t(captionRow + 1 + rows), c, table.FooterCell(c), footerFormats[c], bold);
    if (err != LXW_NO_ERROR)
        return {TExportResult::Failed,
                QStringLiteral("写入 XLSX 文件失败（%1）。").arg(QString::fromUtf8(lxw_strerror(err)))};
    if (!reportProgress(progress, rows, rows))
        return {TExportResult::Cancelled, QString()};
    // Closing packs and writes the file and frees the workbook.
    err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        return {TExportResult::Failed,
                QStringLiteral("写入文件“%1”失败（%2）。")
                    .arg(QDir::toNativeSeparators(file.Target()), QString::fromUtf8(lxw_strerror(err)))};
    return {TExportResult::Done, QString()};
}

}  // namespace

TExportResult ExportTable(const TExportTable& Table, const TQuerySnapshot& Snapshot, TExportFormat Format,
                          const QString& Path, const TExportProgress& Progress)
{
    const QFileInfo target(Path);
    if (target.isDir())
        return {TExportResult::Failed, QStringLiteral("“%1”是一个文件夹。").arg(QDir::toNativeSeparators(Path))};
    if (!QDir().mkpath(target.absolutePath()) || !QFileInfo(target.absolutePath()).isDir())
        return {TExportResult::Failed, QStringLiteral("无法创建文件夹“%1”，请另选一个文件夹。")
                                           .arg(QDir::toNativeSeparators(target.absolutePath()))};
    TTempBeside file(Path);
    if (!file.Ok())
        return {TExportResult::Failed, file.Error()};
    TExportResult result = Format == TExportFormat::Csv ? writeCsv(Table, Snapshot, file, Progress)
                                                        : writeXlsx(Table, Snapshot, file, Progress);
    if (result.Result == TExportResult::Done && !file.Commit())
        return {TExportResult::Failed, file.Error()};
    return result;
}
