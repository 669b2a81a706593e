/*
 * Gives read access to a row-oriented result. TDataSet reads fields of its current row by index
 * and converts them between text, numbers, booleans and date-times. TField is a data set and a
 * field index that forwards every call. TMemTable holds the rows in memory as variants and uses a
 * stored variant's own type before falling back to TDataSet's text conversions.
 */
#include "DataSet.h"
#include "Exception.h"

QString TField::FieldName() const { return m_ds->FieldName(m_index); }
TFieldType TField::DataType() const { return m_ds->FieldType(m_index); }
bool TField::IsNull() const { return m_ds->IsNull(m_index); }
QString TField::AsString() const { return m_ds->AsString(m_index); }
qint64 TField::AsLargeInt() const { return m_ds->AsLargeInt(m_index); }
// Cuts the 64-bit value to int, so values outside int range do not survive.
int TField::AsInteger() const { return int(m_ds->AsLargeInt(m_index)); }
double TField::AsFloat() const { return m_ds->AsFloat(m_index); }
bool TField::AsBoolean() const { return m_ds->AsBoolean(m_index); }
QDateTime TField::AsDateTime() const { return m_ds->AsDateTime(m_index); }
QVariant TField::Value() const { return m_ds->Value(m_index); }

// Matching ignores case and returns the first field of that name, or -1.
int TDataSet::FieldIndex(const QString& name) const
{
    const int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField TDataSet::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw Exception(QStringLiteral("Field '%1' not found").arg(name));
    return TField(this, i);
}

// Null reads as 0; integer text is taken as is, decimal text is truncated toward zero, e.g. "12.9"
// gives 12 and "-3.7" gives -3, and only then does a boolean field give 1 or 0. Any other text
// throws.
qint64 TDataSet::AsLargeInt(int i) const
{
    if (IsNull(i))
        return 0;
    const QString s = AsString(i).trimmed();
    bool ok = false;
    qint64 v = s.toLongLong(&ok);
    if (ok)
        return v;
    double d = s.toDouble(&ok);
    if (ok)
        return qint64(d);
    if (FieldType(i) == TFieldType::ftBoolean)
        return AsBoolean(i) ? 1 : 0;
    throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

double TDataSet::AsFloat(int i) const
{
    if (IsNull(i))
        return 0;
    const QString s = AsString(i).trimmed();
    bool ok = false;
    double d = s.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return d;
}

// "true" and "false" in any case come first; other text must be a number, and any nonzero number,
// e.g. "0.5", is true.
bool TDataSet::AsBoolean(int i) const
{
    if (IsNull(i))
        return false;
    const QString s = AsString(i).trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    double d = s.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return d != 0;
}

QDateTime TDataSet::AsDateTime(int i) const
{
    if (IsNull(i))
        return QDateTime();
    return ParseServerDateTime(AsString(i));
}

// Integer types come back as qint64, floating and decimal types as double, date and time types as
// QDateTime, and every other type as text.
QVariant TDataSet::Value(int i) const
{
    if (IsNull(i))
        return QVariant();
    switch (FieldType(i)) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
        return AsLargeInt(i);
    case TFieldType::ftFloat:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return AsFloat(i);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return AsDateTime(i);
    default:
        return AsString(i);
    }
}

bool IsTextFieldType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftWideString || t == TFieldType::ftMemo;
}

QDateTime ParseServerDateTime(const QString& text)
{
    const QString s = text.trimmed();
    static const char* const formats[] = {
        "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd", "hh:mm:ss", "hh:mm"};
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // Fractions of other lengths (microseconds).
    const int dot = s.lastIndexOf(QLatin1Char('.'));
    // The fraction keeps its dot and gains a leading zero, e.g. ".123456" becomes 0.123456
    // seconds, added as qRound(123.456) = 123 milliseconds.
    if (dot > 0) {
        QDateTime dt = QDateTime::fromString(s.left(dot), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (dt.isValid())
            return dt.addMSecs(qRound(QStringLiteral("0%1").arg(s.mid(dot)).toDouble() * 1000));
    }
    return QDateTime();
}

void TMemTable::Clear()
{
    m_defs.clear();
    m_rows.clear();
    m_cur = 0;
}

void TMemTable::AddFieldDef(const QString& name, TFieldType type, int size)
{
    m_defs.append({name, type, size});
    // Existing rows get a null for the new field, so every row keeps one value per definition.
    for (auto& r : m_rows)
        r.append(QVariant());
}

void TMemTable::Append()
{
    m_rows.append(QVector<QVariant>(m_defs.size()));
    m_cur = m_rows.size() - 1;
}

void TMemTable::Insert(int row)
{
    // An out-of-range position is clamped, e.g. -5 inserts first and a position past the end
    // appends; the new row becomes current.
    row = qBound(0, row, int(m_rows.size()));
    m_rows.insert(row, QVector<QVariant>(m_defs.size()));
    m_cur = row;
}

void TMemTable::Delete(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    // The current index keeps its number, capped at the new row count; deleting the last row while
    // it is current leaves the index one past the end.
    m_cur = qMin(m_cur, int(m_rows.size()));
}

// Rows are implicitly shared: the copy costs a pointer per row until either side changes.
std::shared_ptr<TDataSet> TMemTable::CloneReader() const
{
    auto r = std::make_shared<TMemTable>();
    r->m_defs = m_defs;
    r->m_rows = m_rows;
    return r;
}

void TMemTable::SetValue(int field, const QVariant& v) { SetValue(m_cur, field, v); }

void TMemTable::SetValue(int row, int field, const QVariant& v) { m_rows[row][field] = v; }

QVariant TMemTable::ValueAt(int row, int field) const { return m_rows.at(row).at(field); }

// Every field reads as null while Eof() holds.
bool TMemTable::IsNull(int i) const { return Eof() || m_rows.at(m_cur).at(i).isNull(); }

QString TMemTable::AsString(int i) const
{
    if (IsNull(i))
        return QString();
    const QVariant& v = m_rows.at(m_cur).at(i);
    // Date-times are written in a format ParseServerDateTime reads back, with milliseconds
    // dropped.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

qint64 TMemTable::AsLargeInt(int i) const
{
    if (IsNull(i))
        return 0;
    const QVariant& v = m_rows.at(m_cur).at(i);
    bool ok = false;
    qint64 r = v.toLongLong(&ok);
    // A variant that does not convert, such as the text "12.5", falls back to TDataSet's text
    // rules, which give 12.
    return ok ? r : TDataSet::AsLargeInt(i);
}

double TMemTable::AsFloat(int i) const
{
    if (IsNull(i))
        return 0;
    const QVariant& v = m_rows.at(m_cur).at(i);
    bool ok = false;
    double r = v.toDouble(&ok);
    return ok ? r : TDataSet::AsFloat(i);
}

QDateTime TMemTable::AsDateTime(int i) const
{
    if (IsNull(i))
        return QDateTime();
    const QVariant& v = m_rows.at(m_cur).at(i);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return TDataSet::AsDateTime(i);
}

// The stored variant comes back unconverted, whatever the field's declared type.
QVariant TMemTable::Value(int i) const { return IsNull(i) ? QVariant() : m_rows.at(m_cur).at(i); }
