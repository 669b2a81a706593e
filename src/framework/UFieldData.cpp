/*
 * Reads grid column definitions from ModuleField into TFieldData records, and loads code-to-name
 * dictionaries into two process-wide caches: QueryCache keeps raw query results and
 * DictionaryCache keeps the TIntList built from them. LoadDictionary looks in DictionaryCache,
 * then in QueryCache, and only then reads from the server. BeginDictionaryReads starts reads on
 * extra sessions and keeps them in one static slot; LoadDictionary or PrefetchDictionaries finish
 * them before they look in the caches. DictionaryName and LoadedDictionaryName only read what is
 * already cached.
 */
#include "UFieldData.h"

#include "DBGateway.h"
#include "PointerLists.h"
#include "PubData.h"
#include "SqlFormat.h"
#include "UStringPointerList.h"
#include "U_IntList.h"

#include <QCoreApplication>
#include <QVector>
#include <cstring>
#include <memory>

namespace FieldDataSql {
// FormatTemplate fills %d with the module id and %s with the escaped grid name. The ordering by
// FDisplayIndex is what puts LoadModuleFields' list in display order.
const QString ModuleFields =
    QStringLiteral("select * from ModuleField where FModID = %d and FGridName = '%s' order by FDisplayIndex");
// FItemID comes back as FID and FValue as FName, which gives the column 0 code and column 1 name
// that LoadDictionary reads by position.
const QString SysType =
    QStringLiteral("select FItemID as FID, FValue as FName from systype where FTypeName = '%s' order by FItemID");

const QVector<NamedStatement>& Named()
{
    // Built once, on the first call. Every statement yields the code in column 0 and the name in
    // column 1, because LoadDictionary and LoadedDictionaryName read them by position and not by
    // name.
    static const QVector<NamedStatement> list = {
        {"RootStockListSQL",
         QStringLiteral(
             "select FID, FName from BicStock where FID in (select distinct FParentID from BicStock where FIsShop = 1) Order By FID ")},
        {"StockListSQL", QStringLiteral("select FID, FName from BicStock where FIsShop = 1 Order By FID ")},
        {"AllStockListSQL",
         QStringLiteral(
             "select FID, FName from BicStock where not FID in (select distinct FParentID from BicStock) and FIsShop = False  union all select FID, FName from bicstock where FIsShop = True Order By FID ")},
        {"ManuListSQL", QStringLiteral("select FID, FName from Manufacturer Order By FID ")},
        {"ProdListSQL", QStringLiteral("Select FID, FName from product Order By FID ")},
        {"ProdBigKindListSQL",
         QStringLiteral(
             "select FID, FName from ProdKind where FID<>0 and FID in (select distinct FParentID from ProdKind) Order By FID ")},
        {"ProdKindListSQL",
         QStringLiteral(
             "select FID, FName from ProdKind where FID not in (select distinct FParentID from ProdKind) Order By FID ")},
        {"ProdStateSQL",
         QStringLiteral(
             "select FItemID as FID, FValue as FName from systype where FTypeName = \"ProdState\" Order By FID ")},
        {"ProdCooperateSQL",
         QStringLiteral(
             "select FItemID as FID, FValue as FName from systype where FTypeName = \"ProdCooperate\" Order By FID ")},
        {"EmpListSQL", QStringLiteral("Select FID, FName from Employee Order By FID ")},
        {"CustListSQL", QStringLiteral("Select FID, FName from Cust Order By FID ")},
        {"PaymentListSQL",
         QStringLiteral(
             "select FItemID as FID, FValue as FName from systype where FTypeName = \"Payment\" Order By FID ")},
        {"AdjustReason",
         QStringLiteral(
             "select FItemID as FID, FValue as FName from systype where FTypeName = \"AdjustReason\" Order By FID ")},
        {"ShopBillType",
         QStringLiteral(
             "select FItemID as FID, FValue as FName from systype where FTypeName = \"ShopBillType\" Order By FID ")},
        {"PosUserListSQL",
         QStringLiteral(
             "select t1.FID as FID,t2.FName as FName from Employee t2, posuser t1 where t1.FID = t2.FID Order By FID")},
        {"DistributionAreaListSQL",
         QStringLiteral("Select FID, FName from DistributionArea where FTypeID = 1 Order By FID ")},
        {"AllSysTypeNameList",
         QStringLiteral(
             "Select substring(FValue,1,INSTR(FValue,\",\")-1) as FID, substring(FValue,INSTR(FValue,\",\")+1) as FName FROM SysType where FTypeName = \"system\"  Order By FItemID ")},
        {"OriManuListSQL", QStringLiteral("select FID, FName from OriginalManufacturer Order By FID ")},
        {"ShopBigAreaListSQL",
         QStringLiteral(
             "select FID, FName from bicstock where FID in (select distinct FParentID from bicstock where FID in (select distinct FParentID from bicstock where FIsShop=1)) Order By FID ")},
        {"ShopAreaListSQL",
         QStringLiteral(
             "select FID, FName from bicstock where FID in (select distinct FParentID from bicstock where FIsShop=1) Order By FID ")},
        {"ScheduleNumberListSQL",
         QStringLiteral(
             "select FScheduleNumber as FID, '' as FName from adjustpricem a where a.FCreatetime>date_add(now(),interval -1 year) and FScheduleNumber is not null and FScheduleNumber<>0 group by FScheduleNumber order by FScheduleNumber")},
    };
    return list;
}
}  // namespace FieldDataSql

void TFieldData::SetCaption(const QString& text)
{
    // The copy is capped at 255 units so the terminator at index n still fits the 256-unit array.
    // For example, a 300-unit caption keeps its first 255 units.
    const qsizetype n = qMin<qsizetype>(text.size(), 255);
    memcpy(FieldComment, text.utf16(), size_t(n) * sizeof(char16_t));
    FieldComment[n] = 0;
}

void LoadModuleFields(TStringPointerList* List, int ModuleID, const QString& GridName)
{
    // Old records are freed before the query opens, so the list never mixes grid variants.
    ClearPointerList<TFieldData>(List);
    TReportRoute route;
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = FormatTemplate(FieldDataSql::ModuleFields, {ModuleID, EscapeSQLString(GridName)});
    OpenQuery(q.get());
    const int name = q->FieldByName(QStringLiteral("FFieldName")).Index();
    const int comment = q->FieldByName(QStringLiteral("FFieldComment")).Index();
    // Indexes are looked up once, before the row loop. The order of cols must match the
    // assignments below: cols[0] is DisplayIndex through cols[11], which is Footer.
    struct {
        const char* column;
        int index;
    } cols[] = {{"FDisplayIndex", 0}, {"FVisible", 0},     {"FReadOnly", 0},     {"FAllowNull", 0},
                {"FDecLen", 0},       {"FShowPercent", 0}, {"FOnlyShowDate", 0}, {"FSpecial", 0},
                {"FPrint", 0},        {"FWidth", 0},       {"FAlignment", 0},    {"FFooter", 0}};
    for (auto& c : cols)
        c.index = q->FieldByName(QLatin1String(c.column)).Index();
    for (q->First(); !q->Eof(); q->Next()) {
        auto d = std::make_unique<TFieldData>();
        d->SetCaption(q->AsString(comment));
        d->DisplayIndex = qint32(q->AsLargeInt(cols[0].index));
        d->Visible = q->AsBoolean(cols[1].index);
        d->ReadOnly = q->AsBoolean(cols[2].index);
        d->AllowNull = q->AsBoolean(cols[3].index);
        d->DecLen = qint32(q->AsLargeInt(cols[4].index));
        d->ShowPercent = q->AsBoolean(cols[5].index);
        d->OnlyShowDate = q->AsBoolean(cols[6].index);
        d->Special = q->AsBoolean(cols[7].index);
        d->Print = q->AsBoolean(cols[8].index);
        d->Width = qint32(q->AsLargeInt(cols[9].index));
        d->Alignment = qint32(q->AsLargeInt(cols[10].index));
        d->Footer = qint32(q->AsLargeInt(cols[11].index));
        // The key is the result field name. The record's ownership passes to List.
        List->AddObject(q->AsString(name), d.release());
    }
}

QString DictionarySQL(const QString& Name)
{
    // A name with an underscore reads systype with the trimmed text after the first underscore.
    // For example, "X_Payment" gives FTypeName 'Payment'. The named statements are only searched
    // when there is no underscore.
    const int us = Name.indexOf(QLatin1Char('_'));
    if (us >= 0)
        return FormatTemplate(FieldDataSql::SysType, {EscapeSQLString(Name.mid(us + 1).trimmed())});
    for (const auto& n : FieldDataSql::Named())
        if (Name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Statement;
    return QString();
}

namespace {
// The dictionaries of DictNames not read yet, once each, with their statements.
void unread(const QStringList& DictNames, QStringList& names, QStringList& statements)
{
    int at = -1;
    for (const QString& name : DictNames) {
        // A name is skipped when it is already queued in this call (letter case ignored, so
        // duplicates count once) or is held by either cache. Names without a statement are skipped
        // too, which keeps names and statements parallel.
        if (names.contains(name, Qt::CaseInsensitive) || DictionaryCache->Find(name, at) || QueryCache->Find(name, at))
            continue;
        const QString sql = DictionarySQL(name);
        if (sql.isEmpty())
            continue;
        names << name;
        statements << sql;
    }
}

// A session costs a few round trips to open: worth it only for a handful of statements.
const int kFewestTogether = 4;

// Dictionaries a page began to read as it opened, until a page asks for one of them.
struct TBegunReads {
    QStringList names;
    std::unique_ptr<TReadsTogether> reads;
};
std::unique_ptr<TBegunReads>& begun()
{
    // There is a single slot, so only one set of begun reads exists at a time.
    static std::unique_ptr<TBegunReads> b;
    return b;
}

// Waits for the begun reads and keeps what they brought; a read that failed keeps nothing.
void finishBegun()
{
    // The slot is emptied before Finish, so it stays empty even if Finish throws, and a second
    // call returns at once.
    std::unique_ptr<TBegunReads> b = std::move(begun());
    if (!b)
        return;
    TReportRoute route;
    auto results = b->reads->Finish();
    int at = -1;
    // Results are parallel to names, and a null result means that read failed. A name cached in
    // the meantime is not added again; its unused result is freed when results goes out of scope.
    for (qsizetype i = 0; i < b->names.size(); ++i)
        if (results[size_t(i)] && !DictionaryCache->Find(b->names[i], at) && !QueryCache->Find(b->names[i], at))
            QueryCache->AddObject(b->names[i], results[size_t(i)].release());
}
}  // namespace

void LoadDictionary(TStringPointerList* List, const QString& FieldName, const QString& DictName, bool ShowId)
{
    InitPubData();
    // The begun reads are finished only when they include this name; otherwise they keep running.
    if (begun() && begun()->names.contains(DictName, Qt::CaseInsensitive))
        finishBegun();
    TIntList* dict = nullptr;
    int at = -1;
    // A cached dictionary is reused as it is: ShowId of later calls is ignored and the Tag of the
    // first load stays.
    if (DictionaryCache->Find(DictName, at)) {
        dict = static_cast<TIntList*>(DictionaryCache->GetObject(at));
    } else {
        TQuery* q = nullptr;
        // A query kept by a prefetch or a pick-list read is turned into a TIntList here. The query
        // stays in QueryCache as well.
        if (QueryCache->Find(DictName, at)) {
            q = static_cast<TQuery*>(QueryCache->GetObject(at));
        } else {
            TReportRoute route;
            std::unique_ptr<TQuery> fresh(CreateQuery());
            fresh->SQL = DictionarySQL(DictName);
            OpenQuery(fresh.get());
            q = fresh.release();
            QueryCache->AddObject(DictName, q);
        }
        auto d = std::make_unique<TIntList>();
        for (q->First(); !q->Eof(); q->Next()) {
            // Each name is copied into its own zero-terminated buffer. DictionaryName wraps that
            // buffer without copying it.
            const QString name = q->AsString(1);
            auto* copy = new char16_t[size_t(name.size()) + 1];
            memcpy(copy, name.utf16(), size_t(name.size()) * sizeof(char16_t));
            copy[name.size()] = 0;
            // The code in column 0 is narrowed to 32 bits.
            d->AddObject(qint32(q->AsLargeInt(0)), copy);
        }
        // A non-zero Tag makes the grid's dictionary cells show "code.name".
        d->Tag = ShowId ? 1 : 0;
        // The list is sorted so that DictionaryName can Find a code in it.
        d->SetSorted(true);
        dict = d.release();
        DictionaryCache->AddObject(DictName, dict);
    }
    // List only points at the dictionary; DictionaryCache owns it.
    List->AddObject(FieldName, dict);
}

void BeginDictionaryReads(const QStringList& DictNames)
{
    InitPubData();
    // While another page's reads are pending, nothing new is begun. Those dictionaries are read
    // later, when LoadDictionary asks for them.
    if (begun())
        return;  // one page's at a time: the others read theirs when they ask
    QStringList names, statements;
    unread(DictNames, names, statements);
    // With fewer than four unread statements, extra sessions are not worth opening. LoadDictionary
    // reads them one at a time instead.
    if (statements.size() < kFewestTogether)
        return;
    // A closed page leaves its reads here; the program's end waits for what is under way.
    static const bool atExit = [] {
        // This runs once per process. It registers a routine that empties the slot when the
        // application shuts down.
        qAddPostRoutine([] { begun().reset(); });
        return true;
    }();
    Q_UNUSED(atExit);
    try {
        TReportRoute route;
        auto b = std::make_unique<TBegunReads>();
        b->names = names;
        // Opened beside the page's own statements, the sessions are ready about when those are
        // done; then they and the gateway's share the statements, two each at most.
        b->reads = std::make_unique<TReadsTogether>(statements, std::min<int>(7, int(statements.size()) / 2));
        // The slot is filled only after the sessions were created. If construction throws, the
        // catch below leaves it empty.
        begun() = std::move(b);
    } catch (const Exception&) {
        // No server now: the page's own first statement says so.
    }
}

void PrefetchDictionaries(const QStringList& DictNames)
{
    InitPubData();
    // Begun reads are finished first, so unread sees what they brought and does not queue those
    // dictionaries again.
    finishBegun();
    QStringList names, statements;
    unread(DictNames, names, statements);
    if (statements.size() < kFewestTogether)
        return;
    TReportRoute route;
    // Sessions are a third of the statements, capped at 3. For example, 4 or 5 statements use 1
    // session and 9 use 3. Results go into QueryCache; LoadDictionary builds the TIntList later.
    auto results = OpenQueriesTogether(statements, std::min<int>(3, int(statements.size()) / 3));
    for (qsizetype i = 0; i < names.size(); ++i)
        if (results[size_t(i)])
            QueryCache->AddObject(names[i], results[size_t(i)].release());
}

QString DictionaryName(const TIntList* Dict, qint32 Code)
{
    int i = -1;
    // A null dictionary or a missing code gives an empty string.
    if (!Dict || !Dict->Find(Code, i))
        return QString();
    const auto* text = static_cast<const char16_t*>(Dict->GetObject(i));
    if (!text)
        return QString();
    // The dictionary lives until the program ends: the text is shared, not copied.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text),
                                qsizetype(std::char_traits<char16_t>::length(text)));
}

QString LoadedDictionaryName(const QString& DictName, qint32 Code)
{
    // The caches are null until InitPubData runs, so this returns empty instead of creating them
    // or asking the server.
    if (!DictionaryCache || !QueryCache)
        return QString();
    int at = -1;
    // A built dictionary answers through its sorted lookup. Otherwise the cached rows are scanned.
    if (DictionaryCache->Find(DictName, at))
        return DictionaryName(static_cast<const TIntList*>(DictionaryCache->GetObject(at)), Code);
    if (!QueryCache->Find(DictName, at))
        return QString();
    // Read for a pick list only: its rows, code then name.
    TQuery* q = static_cast<TQuery*>(QueryCache->GetObject(at));
    // The scan moves the cached query's current record and compares column 0 with the code. If no
    // row matches, the result is empty.
    for (q->First(); !q->Eof(); q->Next())
        if (q->AsLargeInt(0) == Code)
            return q->AsString(1);
    return QString();
}
