#include "UGridBinding.h"

#include "Exception.h"
#include "Grid.h"
#include "PointerLists.h"
#include "UStringPointerList.h"
#include "U_IntList.h"

#include <cmath>
#include <numeric>
#include <limits>

const QString AverageFooterMark = QStringLiteral("均 ");

namespace {

// What a bound column needs to format its cells, copied so the grid does not depend on the
// page's definition records.
struct TCellFormat {
    enum Kind { Text, Float, DictInteger, DictBoolean };
    int field = -1;
    Kind kind = Text;
    int decimals = 2;
    bool percent = false;
    const TIntList* dict = nullptr;
    TGridSortKind sort = TGridSortKind::Text;
    // Footer: 0 none, 1 the sum, any other the average, or for a ratio column the ratio of the
    // totals of fields ratioNum and ratioDen; floating-point footers are formatted as the
    // column's cells, others rounded to integers.
    int footer = 0;
    int ratioNum = -1;
    int ratioDen = -1;

    bool IsRatio() const { return ratioNum >= 0; }
};

// Rounds halves to the even neighbour (the default rounding mode).
QString RoundedInteger(double v) { return QString::number(std::nearbyint(v), 'f', 0); }

// The result fields whose totals the footers of these columns need, each once.
QVector<int> FooterFields(const QVector<TCellFormat>& cols)
{
    QVector<int> out;
    auto add = [&](int f) {
        if (f >= 0 && !out.contains(f))
            out << f;
    };
    for (const TCellFormat& f : cols) {
        if (f.footer == 0)
            continue;
        if (f.IsRatio()) {
            add(f.ratioNum);
            add(f.ratioDen);
        } else {
            add(f.field);
        }
    }
    return out;
}

// Empty where there is nothing to show: no footer, an average of no rows, a ratio of a zero
// total (as the server's own division gives null).
QString FooterText(const TCellFormat& f, const QHash<int, double>& totals, int count)
{
    if (f.footer == 0)
        return QString();
    double v = 0;
    if (f.IsRatio()) {
        const double den = totals.value(f.ratioDen);
        if (den == 0)
            return QString();
        v = totals.value(f.ratioNum) / den;
    } else if (f.footer == 1) {
        v = totals.value(f.field);
    } else {
        if (count == 0)
            return QString();
        v = totals.value(f.field) / count;
    }
    const QString text = f.kind == TCellFormat::Float ? FormatGridFloat(v, f.decimals, f.percent) : RoundedInteger(v);
    return f.footer == 1 || f.IsRatio() ? text : AverageFooterMark + text;
}

// Numbers sort as numbers (64-bit codes too), dates and times as such, everything else, and
// every column shown through a dictionary, by its text.
TGridSortKind SortKindOf(TFieldType t)
{
    bool isFloat = false;
    if (IsNumericFieldType(t, isFloat) || t == TFieldType::ftLargeint || t == TFieldType::ftAutoInc)
        return TGridSortKind::Number;
    if (t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime)
        return TGridSortKind::Date;
    return TGridSortKind::Text;
}

// The cells of a bound grid, formatted from the result's rows when the grid reads them. Rows
// read again after an edit are taken from their own result instead.
class TBoundCells : public TGridCellSource {
public:
    TBoundCells(std::shared_ptr<TDataSet> reader, QVector<TCellFormat> cols, bool rowNumbers)
        : m_reader(std::move(reader)), m_cols(std::move(cols)), m_rowNumbers(rowNumbers)
    {
    }

    QString CellText(int col, int dataRow) const override
    {
        if (m_rowNumbers) {
            if (col == 0)
                return QString::number(dataRow + 1);
            --col;
        }
        if (col < 0 || col >= m_cols.size())
            return QString();
        const TDataSet* row = rowAt(dataRow);
        if (!row)
            return QString();
        try {
            return Format(*row, m_cols[col]);
        } catch (const Exception&) {
            // Values were checked while binding; nothing may escape into a paint.
            return QString();
        }
    }

    TGridSortKind SortKind(int col) const override
    {
        const TCellFormat* f = format(col);
        return f ? f->sort : TGridSortKind::Number;  // the row numbers
    }

    double SortNumber(int col, int dataRow) const override
    {
        const TCellFormat* f = format(col);
        if (!f)
            return dataRow + 1;
        const TDataSet* row = rowAt(dataRow);
        if (!row || row->IsNull(f->field))
            return std::numeric_limits<double>::quiet_NaN();
        try {
            return row->AsFloat(f->field);
        } catch (const Exception&) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }

    bool NumbersRows() const override { return m_rowNumbers; }

    QStringList FooterTexts(const QVector<int>& dataRows) const override
    {
        const int offset = m_rowNumbers ? 1 : 0;
        QStringList out;
        for (int c = 0; c < offset + m_cols.size(); ++c)
            out << QString();
        const QVector<int> fields = FooterFields(m_cols);
        QHash<int, double> totals;
        for (int f : fields)
            totals[f] = 0;
        // Row by row: each row is decoded once for all the fields.
        for (int d : dataRows) {
            const TDataSet* row = rowAt(d);
            if (!row)
                continue;
            for (int f : fields) {
                try {
                    totals[f] += row->AsFloat(f);
                } catch (const Exception&) {
                    // Checked while binding.
                }
            }
        }
        for (int c = 0; c < m_cols.size(); ++c)
            out[c + offset] = FooterText(m_cols[c], totals, int(dataRows.size()));
        return out;
    }

    int RowCount() const { return m_reader->RecordCount(); }

    // Rows of Fresh replace the rows with the same key values; returns how many were replaced.
    int Replace(const TDataSet& Fresh, const QStringList& KeyFields)
    {
        const int n = m_reader->FieldCount();
        if (Fresh.FieldCount() != n || KeyFields.isEmpty())
            return 0;
        for (int i = 0; i < n; ++i)
            if (Fresh.FieldName(i).compare(m_reader->FieldName(i), Qt::CaseInsensitive) != 0)
                return 0;
        QVector<int> keys;
        for (const QString& k : KeyFields) {
            const int i = m_reader->FindField(k);
            if (i < 0)
                return 0;
            keys << i;
        }
        auto keyOf = [&](const TDataSet& ds) {
            QStringList parts;
            for (int i : keys)
                parts << (ds.IsNull(i) ? QStringLiteral("\x01null") : ds.AsString(i));
            return parts.join(QChar(0x1f));
        };
        std::shared_ptr<TDataSet> fresh = Fresh.CloneReader();
        QHash<QString, int> freshRows;
        for (fresh->First(); !fresh->Eof(); fresh->Next())
            freshRows.insert(keyOf(*fresh), fresh->RecNo());
        if (freshRows.isEmpty())
            return 0;
        const int set = int(m_patchSets.size());
        m_patchSets.push_back(fresh);
        int replaced = 0;
        for (int d = 0; d < RowCount(); ++d) {
            const TDataSet* row = rowAt(d);
            if (!row)
                continue;
            auto it = freshRows.constFind(keyOf(*row));
            if (it == freshRows.constEnd())
                continue;
            m_patched.insert(d, {set, *it});
            ++replaced;
        }
        return replaced;
    }

    static QString Format(const TDataSet& ds, const TCellFormat& f)
    {
        switch (f.kind) {
        case TCellFormat::Float:
            return FormatGridFloat(ds.AsFloat(f.field), f.decimals, f.percent);
        case TCellFormat::DictInteger:
        case TCellFormat::DictBoolean: {
            const qint64 code =
                f.kind == TCellFormat::DictInteger ? ds.AsLargeInt(f.field) : (ds.AsBoolean(f.field) ? 1 : 0);
            const QString name = DictionaryName(f.dict, qint32(code));
            if (f.dict->Tag != 0 && (code != 0 || !name.isEmpty()))
                return QString::number(code) + QLatin1Char('.') + name;
            return name;
        }
        case TCellFormat::Text:
            break;
        }
        return ds.IsNull(f.field) ? QString() : ds.AsString(f.field);
    }

private:
    const TCellFormat* format(int col) const
    {
        if (m_rowNumbers) {
            if (col == 0)
                return nullptr;
            --col;
        }
        return col >= 0 && col < m_cols.size() ? &m_cols[col] : nullptr;
    }

    // The record of a stored data row, current in its reader; null past the end.
    const TDataSet* rowAt(int dataRow) const
    {
        if (!m_patched.isEmpty()) {
            auto it = m_patched.constFind(dataRow);
            if (it != m_patched.constEnd()) {
                TDataSet* ds = m_patchSets[size_t(it->first)].get();
                ds->MoveTo(it->second);
                return ds;
            }
        }
        m_reader->MoveTo(dataRow);
        return m_reader->Eof() ? nullptr : m_reader.get();
    }

    std::shared_ptr<TDataSet> m_reader;
    QVector<TCellFormat> m_cols;
    bool m_rowNumbers;
    // Rows read again: stored data row -> (result, record in it).
    std::vector<std::shared_ptr<TDataSet>> m_patchSets;
    QHash<int, std::pair<int, int>> m_patched;
};

Qt::Alignment HorizontalAlignment(int code)
{
    switch (code) {
    case 2:
    case 32:
    case 512:
        return Qt::AlignHCenter;
    case 4:
    case 64:
    case 1024:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

}  // namespace

bool IsNumericFieldType(TFieldType t, bool& IsFloat)
{
    IsFloat = false;
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
        return true;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
    // Sums, averages and ratios of DECIMAL columns come back wide (precision 30 and more);
    // they are figures like any other, shown with the column's decimals, percentages and totals.
    case TFieldType::ftFMTBcd:
        IsFloat = true;
        return true;
    default:
        return false;
    }
}

QString FormatGridFloat(double value, int decimals, bool percent)
{
    if (percent)
        return QString::number(value * 100, 'f', qMax(decimals - 2, 0)) + QLatin1Char('%');
    return QString::number(value, 'f', qMax(decimals, 0));
}

int GridFixedRows(const TStringGrid* Grid) { return Grid->FixedRows(); }

int GridLastDataRow(const TStringGrid* Grid) { return Grid->RowCount() - Grid->FooterRows() - 1; }

void SetGridDataRowCount(TStringGrid* Grid, int N)
{
    N = qMax(N, 0);
    if (N > 0 || Grid->FooterRows() == 0)
        Grid->SetRowCount(N + Grid->FixedRows() + Grid->FooterRows());
    else
        Grid->SetRowCount(Grid->FixedRows());
}

int GridSelectedDataRow(const TStringGrid* Grid)
{
    const TGridRect s = Grid->Selection();
    const int first = Grid->FixedRows();
    const int last = GridLastDataRow(Grid);
    if (s.Top >= first && s.Top <= last)
        return s.Top;
    if (s.Bottom >= first && s.Bottom <= last)
        return s.Bottom;
    return -1;
}

void DataSetToGrid(TDataSet* DataSet, TStringGrid* Grid, bool ShowRowNo, bool ReadOnly)
{
    Grid->BeginUpdate();
    try {
        const int n = DataSet->RecordCount();
        const int fields = DataSet->FieldCount();
        QVector<TCellFormat> cols(fields);
        for (int c = 0; c < fields; ++c) {
            cols[c].field = c;
            cols[c].sort = SortKindOf(DataSet->FieldType(c));
        }
        // Bound before the rows are counted: a grid still holding plain texts would first get
        // a text for every cell of the new rows.
        Grid->SetCellSource(std::make_shared<TBoundCells>(DataSet->CloneReader(), std::move(cols), ShowRowNo));
        SetGridDataRowCount(Grid, n);
        Grid->SetColCount(fields + (ShowRowNo ? 1 : 0));
        if (ShowRowNo)
            Grid->SetColReadOnly(0, true);
        for (int c = 0; c < fields; ++c)
            Grid->SetColReadOnly(c + (ShowRowNo ? 1 : 0), ReadOnly);
        if (ShowRowNo && Grid->FooterRows() > 0 && n > 0) {
            const int footer = GridLastDataRow(Grid) + 1;
            Grid->SetCells(0, footer, QString::number(n));
            for (int c = 1; c < Grid->ColCount(); ++c)
                Grid->SetCells(c, footer, QString());
        }
    } catch (...) {
        Grid->EndUpdate();
        throw;
    }
    Grid->EndUpdate();
}

namespace {

// Empties the footer row: its count and totals need every row.
void clearFooter(TStringGrid* Grid)
{
    if (!Grid->FooterShown())
        return;
    const int footer = GridLastDataRow(Grid) + 1;
    for (int c = 0; c < Grid->ColCount(); ++c)
        Grid->SetCells(c, footer, QString());
}

// complete: every row is in, so the footer is filled; otherwise it stays empty.
void showInGrid(TDataSet* DataSet, TStringGrid* Grid, TStringPointerList* FieldDefs, TStringPointerList* ColumnFields,
                TStringPointerList* DictList, const TRatioColumns& Ratios, bool complete)
{
    if (ColumnFields)
        ClearPointerList<char>(ColumnFields);  // names only: the pointers are null
    if (!FieldDefs || FieldDefs->Count() == 0) {
        DataSetToGrid(DataSet, Grid, true, true);
        if (!complete)
            clearFooter(Grid);
        // The field names head the columns, not the captions of a view shown before.
        if (ColumnFields)
            ColumnFields->Add(QString());
        Grid->SetCells(0, 0, QString());
        for (int f = 0; f < DataSet->FieldCount(); ++f) {
            Grid->SetCells(f + 1, 0, DataSet->FieldName(f));
            if (ColumnFields)
                ColumnFields->Add(DataSet->FieldName(f));
        }
        return;
    }
    DictList->SetSorted(true);

    const int fieldCount = DataSet->FieldCount();
    QVector<TXchg> xs;
    QVector<bool> used(fieldCount, false);
    auto bind = [&](int field, PFieldData def) {
        TXchg x;
        x.IndexInQuery = field;
        x.Obj = def;
        x.IsNumber = IsNumericFieldType(DataSet->FieldType(field), x.IsFLoat);
        const int d = DictList->IndexOf(DataSet->FieldName(field));
        x.dict = d >= 0 ? static_cast<TIntList*>(DictList->GetObject(d)) : nullptr;
        xs.append(x);
    };
    for (int i = 0; i < FieldDefs->Count(); ++i) {
        const int field = DataSet->FindField(FieldDefs->Get(i));
        if (field < 0)
            continue;
        used[field] = true;
        auto* def = static_cast<PFieldData>(FieldDefs->GetObject(i));
        if (def && def->Visible)
            bind(field, def);
    }
    for (int field = 0; field < fieldCount; ++field)
        if (!used[field])
            bind(field, nullptr);
    if (ColumnFields)
        ColumnFields->Add(QString());

    QVector<TCellFormat> formats(xs.size());
    for (int c = 0; c < xs.size(); ++c) {
        const TXchg& x = xs[c];
        TCellFormat& f = formats[c];
        f.field = x.IndexInQuery;
        f.sort = SortKindOf(DataSet->FieldType(x.IndexInQuery));
        if (x.Obj)
            f.footer = x.Obj->Footer;
        for (const TRatioColumn& r : Ratios) {
            if (r.Field.compare(DataSet->FieldName(x.IndexInQuery), Qt::CaseInsensitive) != 0)
                continue;
            const int num = DataSet->FindField(r.Numerator);
            const int den = DataSet->FindField(r.Denominator);
            if (num >= 0 && den >= 0) {
                f.ratioNum = num;
                f.ratioDen = den;
            }
        }
        if (x.IsFLoat) {
            f.kind = TCellFormat::Float;
            f.decimals = x.Obj ? x.Obj->DecLen : 2;
            f.percent = x.Obj && x.Obj->ShowPercent;
        } else if (x.dict) {
            f.dict = x.dict;
            f.sort = TGridSortKind::Text;  // by the names shown
            // Codes in 64-bit integer columns are read as numbers too, not as flags.
            const TFieldType t = DataSet->FieldType(x.IndexInQuery);
            f.kind = x.IsNumber || t == TFieldType::ftLargeint || t == TFieldType::ftAutoInc ? TCellFormat::DictInteger
                                                                                             : TCellFormat::DictBoolean;
        }
    }

    Grid->BeginUpdate();
    try {
        // Bound first, as in DataSetToGrid.
        Grid->SetCellSource(std::make_shared<TBoundCells>(DataSet->CloneReader(), formats, true));
        const int n = DataSet->RecordCount();
        SetGridDataRowCount(Grid, n);
        Grid->SetColCount(xs.size() + 1);
        Grid->SetColReadOnly(0, true);
        for (int c = 0; c < xs.size(); ++c) {
            const TXchg& x = xs[c];
            const int gc = c + 1;
            Grid->SetColReadOnly(gc, true);
            int code = 0;
            if (x.Obj) {
                Grid->SetColWidths(gc, x.Obj->Width);
                Grid->SetCells(gc, 0, x.Obj->Caption());
                code = x.Obj->Alignment;
            } else {
                Grid->SetCells(gc, 0, DataSet->FieldName(x.IndexInQuery));
            }
            // Rows are a finger tall: a line (or two, wrapped) sits in the middle of its row.
            Grid->SetColAlignment(gc, HorizontalAlignment(code) | Qt::AlignVCenter);
            Grid->SetColWordWrap(gc, true);
            if (ColumnFields)
                ColumnFields->Add(DataSet->FieldName(x.IndexInQuery));
        }
        // Until the totals are known the footer is empty: a conversion error below must not
        // leave the new rows under the totals of the rows before.
        const int footer = GridLastDataRow(Grid) + 1;
        if (n > 0) {
            Grid->SetCells(0, footer, QString::number(n));
            for (int c = 1; c < Grid->ColCount(); ++c)
                Grid->SetCells(c, footer, QString());
        }
        if (!complete) {
            clearFooter(Grid);
            Grid->EndUpdate();
            return;
        }

        // One pass over the rows: the footer totals the data set did not add up while its rows
        // arrived, and every value a cell will read in a form other than text, so a conversion
        // error surfaces here and not while painting.
        QHash<int, double> totals;
        QVector<int> summed, flags;
        for (int field : FooterFields(formats)) {
            double sum = 0;
            if (!DataSet->FieldSum(field, sum))
                summed.append(field);
            totals[field] = sum;
        }
        for (int c = 0; c < xs.size(); ++c)
            if (formats[c].kind == TCellFormat::DictBoolean)
                flags.append(xs[c].IndexInQuery);
        if (!summed.isEmpty() || !flags.isEmpty()) {
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
                for (int field : summed)
                    totals[field] += DataSet->AsFloat(field);
                for (int field : flags)
                    DataSet->AsBoolean(field);
            }
        }

        if (n > 0) {
            for (int c = 0; c < xs.size(); ++c)
                Grid->SetCells(c + 1, footer, FooterText(formats[c], totals, n));
        }
    } catch (...) {
        Grid->EndUpdate();
        throw;
    }
    Grid->EndUpdate();
}

}  // namespace

void ShowDataSetInGrid(TDataSet* DataSet, TStringGrid* Grid, TStringPointerList* FieldDefs,
                       TStringPointerList* ColumnFields, TStringPointerList* DictList, const TRatioColumns& Ratios)
{
    showInGrid(DataSet, Grid, FieldDefs, ColumnFields, DictList, Ratios, true);
}

void ShowArrivingRowsInGrid(TDataSet* Rows, TStringGrid* Grid, TStringPointerList* FieldDefs,
                            TStringPointerList* DictList, const TRatioColumns& Ratios)
{
    showInGrid(Rows, Grid, FieldDefs, nullptr, DictList, Ratios, false);
}

int GrowArrivingRows(TStringGrid* Grid)
{
    const auto* cells = dynamic_cast<const TBoundCells*>(Grid->CellSource());
    if (!cells)
        return 0;
    const int n = cells->RowCount();
    if (n != Grid->StoredDataRowCount())
        SetGridDataRowCount(Grid, n);  // rows added at the end: the view keeps its place
    return n;
}

int PatchBoundRows(TStringGrid* Grid, const TDataSet& Fresh, const QStringList& KeyFields)
{
    // The grid holds its source as const: what it reads is only ever changed here, between
    // paints, and followed by SourceRowsChanged.
    auto* cells = const_cast<TBoundCells*>(dynamic_cast<const TBoundCells*>(Grid->CellSource()));
    if (!cells)
        return 0;
    const int replaced = cells->Replace(Fresh, KeyFields);
    if (replaced == 0)
        return 0;
    if (Grid->FooterShown()) {
        QVector<int> all(cells->RowCount());
        std::iota(all.begin(), all.end(), 0);
        const QStringList texts = cells->FooterTexts(all);
        const int footer = Grid->RowCount() - 1;
        for (int c = 1; c < texts.size() && c < Grid->ColCount(); ++c)
            Grid->SetCells(c, footer, texts[c]);
    }
    Grid->SourceRowsChanged();
    return replaced;
}

void CopyDataSetToMemTable(TDataSet* Source, TMemTable* Target)
{
    Target->Clear();
    const int fields = Source->FieldCount();
    for (int f = 0; f < fields; ++f) {
        TFieldType t = Source->FieldType(f);
        const bool sized = t == TFieldType::ftString || t == TFieldType::ftBlob || t == TFieldType::ftWideString;
        const int size = sized ? Source->FieldSize(f) : 0;
        if (t == TFieldType::ftAutoInc)
            t = TFieldType::ftInteger;
        Target->AddFieldDef(Source->FieldName(f), t, size);
    }
    for (Source->First(); !Source->Eof(); Source->Next()) {
        Target->Append();
        for (int f = 0; f < fields; ++f)
            Target->SetValue(f, Source->Value(f));
    }
    Target->First();
}
