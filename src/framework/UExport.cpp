#include "UExport.h"
#include "AtomicFile.h"

#include "DataSet.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubFunc.h"
#include "Seams.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "UZoomDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// ---- header block and conditions

QString ConditionsText(const TQueryFieldMsgList& List)
{
    QString out;
    const TQueryFieldMsg* prev = nullptr;
    for (const TQueryFieldMsg* m : List) {
        if (!m)
            continue;
        if (prev)
            out += prev->Logic.trimmed().compare(QLatin1String("or"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" 或者 ")
                                                                                                  : QStringLiteral(" 而且 ");
        out += m->BracketOpen + m->Caption.trimmed() + QLatin1Char(' ') + TQueryConditions::SQLToOperator(m->Operator) +
               QLatin1Char(' ') + m->Value + m->BracketClose;
        prev = m;
    }
    return out;
}

QVector<QPair<QString, QString>> ExportHeaderLines(const TQuerySnapshot& s)
{
    QVector<QPair<QString, QString>> lines;
    lines.append({QStringLiteral("报表"), s.View.isEmpty() ? s.Module : s.Module + QStringLiteral(" · ") + s.View});
    const QString iso = QStringLiteral("yyyy-MM-dd");
    if (s.StartDate.isValid() && s.EndDate.isValid())
        lines.append({QStringLiteral("日期范围"), s.StartDate.toString(iso) + QStringLiteral(" 至 ") + s.EndDate.toString(iso)});
    else if (s.StartDate.isValid() || s.EndDate.isValid())
        lines.append({QStringLiteral("日期"), (s.StartDate.isValid() ? s.StartDate : s.EndDate).toString(iso)});
    lines.append({QStringLiteral("查询条件"), s.Conditions.isEmpty() ? QStringLiteral("无") : s.Conditions});
    lines.append({QStringLiteral("查询时间"), s.QueryTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    return lines;
}

// ---- columns

QVector<TExportColumn> ExportColumnsOfView(const TStringGrid* Grid, TDataSet* DataSet, TStringPointerList* ColumnFields,
                                           TStringPointerList* FieldDefs, TStringPointerList* Dicts)
{
    QVector<TExportColumn> out;
    if (!Grid)
        return out;
    if (Grid->FixedCols() > 0)
        out.append({0, TExportKind::Integer, 0, false});  // row numbers
    if (!DataSet)
        return out;
    const bool named = ColumnFields && ColumnFields->Count() > 1;
    for (int c = 1; c < Grid->ColCount(); ++c) {
        const QString field = named ? (c < ColumnFields->Count() ? ColumnFields->Get(c) : QString())
                                    : (c - 1 < DataSet->FieldCount() ? DataSet->FieldName(c - 1) : QString());
        const int f = field.isEmpty() ? -1 : DataSet->FindField(field);
        if (f < 0)
            continue;
        TExportColumn col;
        col.GridCol = c;
        if (Dicts && Dicts->IndexOf(field) >= 0 && named) {
            out.append(col);  // names, or number and name
            continue;
        }
        const TFieldType t = DataSet->FieldType(f);
        bool isFloat = false;
        if (IsNumericFieldType(t, isFloat)) {
            col.Kind = isFloat ? TExportKind::Float : TExportKind::Integer;
            if (isFloat && !named) {
                col.Decimals = -1;  // shown as the server sent it, so written with all its decimals
            } else if (isFloat) {
                const int d = FieldDefs ? FieldDefs->IndexOf(field) : -1;
                const auto* def = d >= 0 ? static_cast<const TFieldData*>(FieldDefs->GetObject(d)) : nullptr;
                col.Decimals = def ? qMax(def->DecLen, 0) : 2;
                col.Percent = def && def->ShowPercent;
                if (col.Percent)
                    col.Decimals = qMax(col.Decimals - 2, 0);
            }
        } else if (t == TFieldType::ftLargeint || t == TFieldType::ftAutoInc) {
            col.Kind = TExportKind::Integer;
        }
        out.append(col);
    }
    return out;
}

// ---- the grid as displayed

TExportTable::TExportTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds) : FGrid(Grid)
{
    if (!Grid)
        return;
    auto kindOf = [&](int gridCol) {
        for (const TExportColumn& k : Kinds)
            if (k.GridCol == gridCol)
                return k;
        TExportColumn text;
        text.GridCol = gridCol;
        return text;
    };
    const QTableView* view = Grid->View();
    if (Grid->FixedCols() > 0 && !view->verticalHeader()->isHidden())
        FColumns.append(kindOf(0));
    const QHeaderView* header = view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical >= 0 && !header->isSectionHidden(logical))
            FColumns.append(kindOf(logical + Grid->FixedCols()));
    }
    const QAbstractItemModel* model = view->model();
    const int rows = model ? model->rowCount() : 0;
    FRows.reserve(rows);
    for (int r = 0; r < rows; ++r)
        if (!view->isRowHidden(r))
            FRows.append(r);
    FFooter = Grid->FooterShown() && Grid->DataRowCount() > 0;
    if (Grid->Filtered())
        FFilter = Grid->FilterText();
}

QString TExportTable::Caption(int i) const
{
    if (!FGrid || FGrid->FixedRows() == 0)
        return QString();
    const QString text = FGrid->Cells(FColumns[i].GridCol, 0);
    if (text.trimmed().isEmpty() && FColumns[i].GridCol == 0 && FGrid->FixedCols() > 0)
        return QStringLiteral("序号");
    return text;
}

QString TExportTable::Cell(int i, int row) const
{
    if (!FGrid)
        return QString();
    const QAbstractItemModel* model = FGrid->View()->model();
    const int r = FRows[row];
    const int col = FColumns[i].GridCol;
    if (col < FGrid->FixedCols())
        return model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
    return model->index(r, col - FGrid->FixedCols()).data(Qt::DisplayRole).toString();
}

QString TExportTable::FooterCell(int i) const
{
    if (!FGrid || !FFooter)
        return QString();
    return FGrid->Cells(FColumns[i].GridCol, FGrid->RowCount() - 1);
}

int TExportTable::ColumnWidth(int i) const
{
    if (!FGrid)
        return 64;
    const int col = FColumns[i].GridCol;
    if (col < FGrid->FixedCols())
        return FGrid->View()->verticalHeader()->width();
    return FGrid->View()->horizontalHeader()->sectionSize(col - FGrid->FixedCols());
}

// ---- writing

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A file written beside its target under a hidden temporary name, renamed over the target only
// when complete; removed otherwise.
class TTempBeside {
public:
    explicit TTempBeside(const QString& target) : FTarget(QFileInfo(target).absoluteFilePath())
    {
        const QFileInfo info(FTarget);
        FPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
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

    // Flushed to disk, readable by others, then given the target's name.
    bool Commit()
    {
        int fd = FFd;
        if (fd < 0)
            fd = ::open(FPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return writeFailed(errno);
        const bool synced = ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
        const int err = errno;
        if (fd != FFd)
            ::close(fd);
        if (!closeFd())
            return false;
        if (!synced)
            return writeFailed(err);
        if (::rename(FPath.constData(), QFile::encodeName(FTarget).constData()) != 0) {
            FError = QStringLiteral("无法保存文件“%1”（%2）。").arg(QDir::toNativeSeparators(FTarget), systemError(errno));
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

bool reportProgress(const TExportProgress& progress, int done, int total)
{
    return !progress || progress(done, total);
}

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
    for (const auto& line : headerLines(table, snapshot))
        buffer += csvLine({line.first, line.second});
    buffer += "\r\n";
    QStringList fields;
    for (int c = 0; c < cols; ++c)
        fields << table.Caption(c);
    buffer += csvLine(fields);
    for (int r = 0; r < rows; ++r) {
        if (r % ProgressStep == 0 && !reportProgress(progress, r, rows))
            return {TExportResult::Cancelled, QString()};
        fields.clear();
        for (int c = 0; c < cols; ++c)
            fields << table.Cell(c, r);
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
            fields << table.FooterCell(c);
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
        return {TExportResult::Failed, QStringLiteral("共 %1 行 %2 列，超过 XLSX 文件一张表的上限（%3 行，%4 列），请改用 CSV 格式。")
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
        return {TExportResult::Failed, QStringLiteral("写入 XLSX 文件失败（%1）。").arg(QString::fromUtf8(lxw_strerror(err)))};
    if (!reportProgress(progress, rows, rows))
        return {TExportResult::Cancelled, QString()};
    // Closing packs and writes the file and frees the workbook.
    err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        return {TExportResult::Failed, QStringLiteral("写入文件“%1”失败（%2）。")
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

// ---- the dialog

namespace {
QFont formFont(int px, bool bold = false)
{
    QFont f = PixelFont(QFont(), px);
    f.setBold(bold);
    return f;
}

// Remembered for the next export of this run.
QString& lastFolder()
{
    static QString folder;
    return folder;
}
bool& lastWasCsv()
{
    static bool csv = false;
    return csv;
}

const QString kBadNameChars = QStringLiteral("\\/:*?\"<>|");

QString cleanFileName(const QString& name)
{
    QString out;
    for (const QChar ch : name)
        out += kBadNameChars.contains(ch) || ch.unicode() < 0x20 ? QLatin1Char('_') : ch;
    return out.trimmed();
}
}  // namespace

QString DefaultExportName(const TQuerySnapshot& Snapshot)
{
    QString name = Snapshot.Module.trimmed().isEmpty() ? QStringLiteral("报表") : Snapshot.Module.trimmed();
    if (!Snapshot.View.trimmed().isEmpty())
        name += QLatin1Char('-') + Snapshot.View.trimmed();
    if (Snapshot.QueryTime.isValid())
        name += QLatin1Char('-') + Snapshot.QueryTime.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return cleanFileName(name);
}

TFmExport::TFmExport(QWidget* parent) : TFormZoom(parent)
{
    setObjectName(QStringLiteral("FmExport"));
    QPalette white = ScaledLayout1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScaledLayout1->setPalette(white);
    ScaledLayout1->setAutoFillBackground(true);
    ScaledLayout1->setFont(formFont(30));

    auto label = [this](const char* name, const QString& text, const QRect& r, int px) {
        auto* l = new QLabel(text, ScaledLayout1);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setFont(formFont(px));
        return l;
    };
    LabelTitle = label("LabelTitle", QString(), QRect(40, 20, 1200, 64), 36);
    LabelTitle->setFont(formFont(36, true));
    LabelRows = label("LabelRows", QString(), QRect(40, 88, 1200, 50), 26);
    LabelRows->setStyleSheet(QStringLiteral("color: #555555"));

    LabelFormat = label("LabelFormat", QStringLiteral("格式"), QRect(40, 170, 150, 70), 30);
    rbXlsx = new QRadioButton(QStringLiteral("Excel 工作簿 (.xlsx)"), ScaledLayout1);
    rbXlsx->setObjectName(QStringLiteral("rbXlsx"));
    rbXlsx->setGeometry(200, 170, 480, 70);
    rbCsv = new QRadioButton(QStringLiteral("CSV 文本 (.csv)"), ScaledLayout1);
    rbCsv->setObjectName(QStringLiteral("rbCsv"));
    rbCsv->setGeometry(720, 170, 480, 70);
    for (QRadioButton* r : {rbXlsx, rbCsv}) {
        r->setFont(formFont(30));
        // Indicators a finger can hit on the scaled surface.
        r->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 34px; height: 34px; }"));
    }

    LabelFolder = label("LabelFolder", QStringLiteral("文件夹"), QRect(40, 270, 150, 70), 30);
    EditFolder = new QLineEdit(ScaledLayout1);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->setGeometry(200, 270, 840, 70);
    btnBrowse = new TPictureButton(QStringLiteral("浏览"), ScaledLayout1);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(1060, 270, 180, 70);

    LabelFileName = label("LabelFileName", QStringLiteral("文件名"), QRect(40, 370, 150, 70), 30);
    EditFileName = new QLineEdit(ScaledLayout1);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    EditFileName->setGeometry(200, 370, 840, 70);
    LabelExt = label("LabelExt", QString(), QRect(1060, 370, 180, 70), 30);
    for (QLineEdit* e : {EditFolder, EditFileName})
        e->setFont(formFont(28));

    LabelError = label("LabelError", QString(), QRect(40, 470, 1200, 120), 26);
    LabelError->setWordWrap(true);
    LabelError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelError->setStyleSheet(QStringLiteral("color: #FF0000"));

    btnOK = new TPictureButton(QStringLiteral("确定"), ScaledLayout1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(760, 620, 220, 90);
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnCancel = new TPictureButton(QStringLiteral("取消"), ScaledLayout1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(1020, 620, 220, 90);
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (TPictureButton* b : {btnBrowse, btnOK, btnCancel}) {
        b->setFont(formFont(30));
        b->setAutoDefault(false);
        SetColorButtonStyle(b);
    }

    (lastWasCsv() ? rbCsv : rbXlsx)->setChecked(true);
    formatChanged();
    connect(rbXlsx, &QRadioButton::toggled, this, [this] { formatChanged(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseModal(this, 2); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnBrowseClick(); }); });
}

TFmExport::~TFmExport() = default;

void TFmExport::formatChanged()
{
    LabelExt->setText(Format() == TExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
}

TExportFormat TFmExport::Format() const { return rbCsv->isChecked() ? TExportFormat::Csv : TExportFormat::Xlsx; }

void TFmExport::SetTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot)
{
    FGrid = Grid;
    FKinds = Kinds;
    FSnapshot = Snapshot;
    const auto lines = ExportHeaderLines(Snapshot);
    LabelTitle->setText(QStringLiteral("导出：") + lines.first().second);
    const int rows = TExportTable(Grid, Kinds).RowCount();
    LabelRows->setText(QStringLiteral("共 %1 行，查询于 %2")
                           .arg(rows)
                           .arg(Snapshot.QueryTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    EditFolder->setText(QDir::toNativeSeparators(lastFolder().isEmpty() ? DocumentsFolder() : lastFolder()));
    EditFileName->setText(DefaultExportName(Snapshot));
    LabelError->clear();
}

QString TFmExport::typedName() const
{
    QString name = EditFileName->text().trimmed();
    if (name.endsWith(LabelExt->text(), Qt::CaseInsensitive))
        name.chop(LabelExt->text().size());
    return name;
}

QString TFmExport::TargetPath() const
{
    return QDir(QDir::fromNativeSeparators(EditFolder->text().trimmed())).absoluteFilePath(typedName() + LabelExt->text());
}

void TFmExport::btnBrowseClick()
{
    QFileDialog dialog(window(), QStringLiteral("选择文件夹"), QDir::fromNativeSeparators(EditFolder->text().trimmed()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (Seams::ExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    EditFolder->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TFmExport::btnOKClick()
{
    LabelError->clear();
    const QString name = typedName();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || cleanFileName(name) != name) {
        LabelError->setText(QStringLiteral("请填写文件名（不能以“.”开头，也不能含有 \\ / : * ? \" < > |）。"));
        return;
    }
    if (EditFolder->text().trimmed().isEmpty()) {
        LabelError->setText(QStringLiteral("请填写文件夹。"));
        return;
    }
    if (!FGrid) {
        LabelError->setText(QStringLiteral("报表已关闭，没有可导出的内容。"));
        return;
    }
    const QString path = TargetPath();
    if (QFileInfo::exists(path) &&
        Seams::Confirm(QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(path))) != 6)
        return;

    const TExportTable table(FGrid, FKinds);
    std::unique_ptr<QProgressDialog> progressWindow;
    TExportProgress progress;
    if (table.RowCount() > ExportProgressRows) {
        progressWindow = std::make_unique<QProgressDialog>(QStringLiteral("正在导出 %1 行……").arg(table.RowCount()),
                                                           QStringLiteral("取消"), 0, table.RowCount(), window());
        progressWindow->setObjectName(QStringLiteral("ExportProgress"));
        progressWindow->setWindowTitle(QStringLiteral("导出"));
        progressWindow->setWindowModality(Qt::WindowModal);
        progressWindow->setMinimumDuration(0);
        progressWindow->setAutoClose(false);
        progressWindow->setAutoReset(false);
        progressWindow->setValue(0);
        QProgressDialog* p = progressWindow.get();
        progress = [p](int done, int total) {
            p->setValue(done);
            if (done >= total)
                p->setLabelText(QStringLiteral("正在写入文件……"));
            QApplication::processEvents();
            return !p->wasCanceled();
        };
    }
    btnOK->setEnabled(false);
    const TExportResult result = ExportTable(table, FSnapshot, Format(), path, progress);
    progressWindow.reset();
    btnOK->setEnabled(true);
    switch (result.Result) {
    case TExportResult::Done:
        FWritten = path;
        lastFolder() = QFileInfo(path).absolutePath();
        lastWasCsv() = Format() == TExportFormat::Csv;
        CloseModal(this, 6);
        break;
    case TExportResult::Cancelled:
        LabelError->setText(QStringLiteral("导出已取消，没有写入文件。"));
        break;
    case TExportResult::Failed:
        LabelError->setText(result.Message);
        break;
    }
}

QString ShowExport(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot)
{
    TZoomDialog dialog(QStringLiteral("导出"), QSize(800, 464), DialogParent());
    auto* form = new TFmExport(&dialog);
    dialog.SetForm(form);
    form->SetTable(Grid, Kinds, Snapshot);
    if (Seams::ExecModal(&dialog) != 6)
        return QString();
    return form->WrittenPath();
}
