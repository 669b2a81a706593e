#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

// Field types as the report code classifies them (numeric classes, formats).
enum class TFieldType {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLongWord,
    ftShortint,
    ftByte,
    ftLargeint,
    ftAutoInc,
    ftFloat,
    ftSingle,
    ftExtended,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftBoolean,
    ftBlob,
    ftMemo
};

class TDataSet;

// A field of the current record, addressed by position; cheap to copy.
class TField {
public:
    TField(const TDataSet* ds, int index) : m_ds(ds), m_index(index) {}
    int Index() const { return m_index; }
    QString FieldName() const;
    TFieldType DataType() const;
    bool IsNull() const;
    QString AsString() const;
    qint64 AsLargeInt() const;
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QVariant Value() const;

private:
    const TDataSet* m_ds;
    int m_index;
};

// One read interface over every kind of result: the gateway's queries and in-memory tables.
// Typed reads go through AsString by default; implementations override where they can do better.
class TDataSet {
public:
    virtual ~TDataSet() = default;

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int i) const = 0;
    virtual TFieldType FieldType(int i) const = 0;
    // Declared data size of a text or blob field in characters (0 for others).
    virtual int FieldSize(int) const { return 0; }
    // Position of a field by name, letter case ignored; -1 when absent.
    virtual int FieldIndex(const QString& name) const;

    virtual bool Active() const = 0;
    virtual int RecordCount() const = 0;
    virtual int RecNo() const = 0;  // 0-based current record
    virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // Makes a record current by position (clamped; RecordCount() gives Eof).
    virtual void MoveTo(int row) = 0;
    // An independent reader over the same rows as they are now, with its own current record;
    // grids keep one so they can read any cell while the page re-runs or changes its data set.
    virtual std::shared_ptr<TDataSet> CloneReader() const = 0;

    virtual bool IsNull(int i) const = 0;
    virtual QString AsString(int i) const = 0;
    virtual qint64 AsLargeInt(int i) const;
    virtual double AsFloat(int i) const;
    virtual bool AsBoolean(int i) const;
    virtual QDateTime AsDateTime(int i) const;
    virtual QVariant Value(int i) const;
    // The sum of field i read as floating-point over every record, first to last, when the data
    // set added its values up while its rows arrived; false when it did not.
    virtual bool FieldSum(int, double&) const { return false; }

    TField Fields(int i) const { return TField(this, i); }
    // Raises when no field has that name.
    TField FieldByName(const QString& name) const;
    // Null-safe lookup: index -1 when absent.
    int FindField(const QString& name) const { return FieldIndex(name); }
};

bool IsTextFieldType(TFieldType t);
// Parses a date-time text as the server sends it ("yyyy-MM-dd hh:mm:ss[.zzz]", dates, times).
QDateTime ParseServerDateTime(const QString& text);

// A table held in memory: defined from fields, filled row by row, readable as a data set.
class TMemTable : public TDataSet {
public:
    struct FieldDef {
        QString Name;
        TFieldType Type = TFieldType::ftString;
        int Size = 0;
    };
    void Clear();  // rows and fields
    void AddFieldDef(const QString& name, TFieldType type, int size = 0);
    const QVector<FieldDef>& FieldDefs() const { return m_defs; }
    // Appends a row of nulls and makes it current.
    void Append();
    void SetValue(int field, const QVariant& v);  // on the current row
    void SetValue(int row, int field, const QVariant& v);
    QVariant ValueAt(int row, int field) const;
    void SetRecNo(int row) { m_cur = row; }
    // Inserts a row of nulls before `row` (at the end for RecordCount()) and makes it current.
    void Insert(int row);
    void Delete(int row);

    int FieldCount() const override { return m_defs.size(); }
    QString FieldName(int i) const override { return m_defs.at(i).Name; }
    TFieldType FieldType(int i) const override { return m_defs.at(i).Type; }
    int FieldSize(int i) const override { return m_defs.at(i).Size; }
    bool Active() const override { return !m_defs.isEmpty(); }
    int RecordCount() const override { return m_rows.size(); }
    int RecNo() const override { return m_cur; }
    bool Eof() const override { return m_cur >= m_rows.size(); }
    void First() override { m_cur = 0; }
    void Next() override
    {
        if (m_cur < m_rows.size())
            ++m_cur;
    }
    void MoveTo(int row) override { m_cur = qBound(0, row, int(m_rows.size())); }
    std::shared_ptr<TDataSet> CloneReader() const override;
    bool IsNull(int i) const override;
    QString AsString(int i) const override;
    qint64 AsLargeInt(int i) const override;
    double AsFloat(int i) const override;
    QDateTime AsDateTime(int i) const override;
    QVariant Value(int i) const override;

private:
    QVector<FieldDef> m_defs;
    QVector<QVector<QVariant>> m_rows;
    int m_cur = 0;
};
