/*
 * Sums the shops' sales-out per product for a date range through a stored procedure, with a second
 * view listing the underlying sales lines. The call passes ten text arguments, each a WHERE
 * fragment or a value chosen by the type of the query condition. After each summary query
 * SelectTable copies the result into an in-memory table that the page keeps for that view, then
 * writes each row's position into the first column. The line view is plain SQL and is reached by
 * drilling from a product row. The page frees the in-memory tables when it is destroyed.
 */
#include "ShopProdOutTJ.h"

#include "DBGateway.h"
#include "DataSet.h"
#include "PubData.h"
#include "SqlFormat.h"
#include "UChart.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"

// Each of the ten arguments sits inside double quotes, followed by the fixed mode 0.
const QString TShopProdOutTJ::CallSQL = QStringLiteral(
    "call ShopProdOutTJ(\"%0:s\",\"%1:s\",\"%2:s\",\"%3:s\",\"%4:s\",\"%5:s\",\"%6:s\",\"%7:s\",\"%8:s\",\"%9:s\",0)");

// FMargin is sales money minus FInMoney and FMarginRate divides it by sales money; the product
// name carries its spec appended.
const QString TShopProdOutTJ::LinesSQL = QStringLiteral(
    "select t1.FDate, t1.FStockID, t1.FProdID, t3.FBarcode, concat(t3.FName, t3.FSpec) as FProdName, \r\n"
    "   t1.FOutPrice, t1.FNum, t1.FOutMoney, t1.FDiscount, t1.FInMoney, t1.FCostMoney, \r\n"
    "   t1.FOutMoney - t1.FInMoney as FMargin, (t1.FOutMoney - t1.FInMoney)/t1.FOutMoney as FMarginRate \r\n"
    " from StockProdKindOut t1 \r\n"
    " join Product t3 on t3.FID = t1.FProdID \r\n"
    " where t1.FDate >= '%0:s' and t1.FDate <= '%1:s' and t1.FOutTypeID=6 %2:s \r\n"
    " order by t1.FDate, t1.FStockID");

const TRatioColumns TShopProdOutTJ::Ratios = {
    {QStringLiteral("FMarginRate"), QStringLiteral("FMargin"), QStringLiteral("FOutMoney")}};

TShopProdOutTJ::TShopProdOutTJ(QWidget* AOwner) : TMXTJ(AOwner)
{
    FDefYesterday = true;
    // The lists line up position by position; the FQueryType entries Sum,
    // TypeFilter_ScheduleNumber and SumStock route those conditions to their own procedure
    // arguments rather than to the line conditions.
    FQueryFieldsNames = QStringLiteral(
        "t3.FBigTypeID; t3.FTypeID; t3.FManuID; t3.FState; t1.FProdID; t3.FBarcode; t3.FName; t3.FCooperate;"
        "t3.FCreateTime; t3.FLastOutTime; t1.FStockID;t1.FStockID;t1.FStockID; t3.FOutPrice; t3.FInTaxRate; "
        "t3.FOutTaxRate; FMargin;FScheduleNumber; FShopNum; t4.FNum");
    FQueryFieldsCaption = FormatTemplate(
        QStringLiteral(
            "商品大类; 商品小类; %0:s编号; 商品状态; 商品编码; 商品条码; 商品名称; 合作方式;  商品建立日期; "
            "最后销售日期; 销售门店; 大区; 小区; 售价; 进项税率; 销项税率; 利润额; 档期编号; 门店库存; 仓库库存"),
        {ManuCaption});
    FQueryType = QStringLiteral(" ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;Sum; TypeFilter_ScheduleNumber; SumStock; SumStock");
    FQueryFieldsValueType = QStringLiteral(" ; ; ; ; ; S; S; ; D; D; ; ; ; ; ; ; ; ; ; ");
    FQueryFieldsSQLList = QStringLiteral(
        "ProdBigKindListSQL; ProdKindListSQL; ManuListSQL; SysType_ProdState; ; ; ; SysType_ProdCooperate;  ; ; "
        "StockListSQL; ShopBigAreaListSQL; ShopAreaListSQL; ; ; ; ; ScheduleNumberListSQL; ; ");
}

TShopProdOutTJ::~TShopProdOutTJ()
{
    // Frees the in-memory copies that SelectTable created and that DataSets pointed to.
    for (TMemTable*& t : FDMemTables) {
        delete t;
        t = nullptr;
    }
}

void TShopProdOutTJ::Init(int ModuleID) { TMXTJ::Init(ModuleID); }

QString TShopProdOutTJ::lineConditions()
{
    // Only conditions of the empty type go here, so none of the Sum, schedule or stock conditions
    // reach the lines.
    QString where = QueryWhereSQL(QString());
    if (UserScope == 3)  // a shop sees its own sales only
        where += QStringLiteral(" and t1.FStockID=") + QString::number(DeptID);
    return where;
}

QStringList TShopProdOutTJ::CallArguments()
{
    // The schedule condition goes in bare: a bracketed condition without the leading "and".
    QString schedule = QueryWhereSQL(QStringLiteral("TypeFilter_ScheduleNumber"));
    // A fragment such as " and (X)" becomes "(X)"; the first five characters are compared
    // case-insensitively.
    if (schedule.left(5).compare(QLatin1String(" and "), Qt::CaseInsensitive) == 0)
        schedule = schedule.mid(5).trimmed();
    const QString where = lineConditions();
    // Conditions on fields matching the filter t3.|t1.FProdID, followed by the stock conditions.
    const QString products =
        TQueryConditions::GetWhereSQL(FQueryFieldMsgList, QString(), QStringLiteral("t3.|t1.FProdID")) +
        QueryWhereSQL(QStringLiteral("SumStock"));
    const QString shops = TQueryConditions::GetWhereSQL(FQueryFieldMsgList, QString(), QStringLiteral("t1.FStockID"));
    // The order fixes each text's position in the procedure's argument list: table, start, end,
    // out-type filter, line conditions, Sum conditions, products, an empty one, shops, schedule.
    return {QStringLiteral("StockProdKindOut"),
            GetStartDateText(),
            GetEndDateText(),
            QStringLiteral(" and FOutTypeID=6 "),
            where,
            QueryWhereSQL(QStringLiteral("Sum")),
            products,
            QString(),
            shops,
            schedule};
}

QString TShopProdOutTJ::CallStatement(const QStringList& Args)
{
    // Only debug builds check the count; FormatTemplate fills %0:s to %9:s from this list.
    Q_ASSERT(Args.size() == CallArgCount);
    QVariantList escaped;
    for (const QString& a : Args)
        escaped << EscapeSQLString(a);
    return FormatTemplate(CallSQL, escaped);
}

QString TShopProdOutTJ::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    // The line view skips the procedure and reads the sales lines directly into its own grid.
    if (GetCurrTableIndex() == LinesView) {
        GridName = QStringLiteral("GrdMain_Detail");
        return FormatTemplate(LinesSQL, {GetStartDateText(), GetEndDateText(), lineConditions()});
    }
    GridName = QStringLiteral("GrdMain");
    return CallStatement(CallArguments());
}

bool TShopProdOutTJ::DrillOfView(int TableIndex, TDrillSpec& Spec) const
{
    // Only the summary view drills, and only by product number.
    if (TableIndex != 0)
        return false;
    Spec.DetailTable = LinesView;
    Spec.KeyField = QStringLiteral("FProdID");
    Spec.Caption = QStringLiteral("商品编码");
    Spec.DetailCaption = QStringLiteral("出库明细");
    return true;
}

bool TShopProdOutTJ::ChartOfView(int TableIndex, TChartSpec& Spec)
{
    if (TableIndex == LinesView)  // a list of lines, not groups
        return false;
    // One row per product, named by its name (the first text column is the bar code).
    Spec.GroupField = QStringLiteral("FProdName");
    return true;
}

TRatioColumns TShopProdOutTJ::RatioColumns(int) const { return Ratios; }

// The summaries are rewritten into an in-memory copy; the lines name shops through a dictionary.
bool TShopProdOutTJ::ShowsRowsWhileArriving(int TableIndex) const
{
    // Summary rows are never shown while arriving, since SelectTable replaces their data set
    // afterwards.
    return TableIndex == LinesView && DictionariesLoaded(TableIndex);
}

void TShopProdOutTJ::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    const int t = GetCurrTableIndex();
    if (t == LinesView) {
        if (DictList->Count() == 0)
            LoadDictionary(DictList, QStringLiteral("FStockID"), QStringLiteral("StockListSQL"), true);
        return;
    }
    // One in-memory table per view, made at its first query and refilled by later ones;
    // DataSets[t] then points to it.
    if (!FDMemTables[t])
        FDMemTables[t] = new TMemTable;
    TMemTable* copy = FDMemTables[t];
    CopyDataSetToMemTable(DataSets[t], copy);
    DataSets[t] = copy;
    // The procedure leaves the first column to the page: the row's position.
    for (copy->First(); !copy->Eof(); copy->Next())
        copy->SetValue(0, copy->RecNo() + 1);
    // Rewinds the copy after numbering, so it is read from its first row.
    copy->First();
}
