/*
 * Builds a statistics page over shop sales, where one of four views chosen by radio button decides
 * the statement: sales lines, or sums per receipt, per product big type or per shop. Each entry of
 * Views ties a button's caption and position to a grid name and a statement template. InitSQLList
 * picks the entry for the current table index and fills the template's five placeholders with the
 * two table names, the date range and the conditions. The big-type and shop views also offer a
 * chart and a drill to the sales lines, and name their keys through dictionaries that SelectTable
 * registers.
 */
#include "ShopSalesMX.h"

#include "UChart.h"

#include "PubData.h"
#include "SqlFormat.h"
#include "UFieldData.h"
#include "UStringPointerList.h"

#include <QRadioButton>

// The left join to Product acts as an inner join, since the where clause demands t3.FSpecial = 0,
// which fails for a line without a product; a missing manufacturer passes through the null test.
// FDiffNum reads nulls as 0, e.g. FMaxNum 5 and FNum 3 give 2.
const QString TShopSalesMX::LinesSQL = QStringLiteral(
    "select t1.FStockID, t4.FName as FStockName, t1.FID, \r\n"
    "   t2.FProdID, t3.FBarcode, concat(t3.FName, t3.FSpec) as FProdName, \r\n"
    "   t2.FOutPrice, t2.FInPrice, t2.FDiscount, t2.FDiscount * t2.FNum as FDiscountMoney, \r\n"
    "   t1.FCreateMan, t5.FName as FCreateManName, t1.FCreateTime, \r\n"
    "   t2.FNum, t2.FDReceivable as FOutMoney, t2.FInPrice * t2.FNum as FInMoney, \r\n"
    "   t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum as FProfitMoney, \r\n"
    "   (t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum)/t2.FDReceivable as FProfitPercent, \r\n"
    "   t1.FUpLoadTime, t2.FMaxNum, IfNull(t2.FMaxNum, 0) - IfNull(t2.FNum, 0) as FDiffNum \r\n"
    " from %0:s t1 \r\n"
    " left join %1:s t2 on t1.FID = t2.FID \r\n"
    " left join Product t3 on t2.FProdID = t3.FID \r\n"
    " left join bicstock t4 on t1.FStockID = t4.FID \r\n"
    " left join Employee t5 on t1.FCreateMan = t5.FID \r\n"
    " left join Manufacturer t6 on t3.FManuID = t6.FID \r\n"
    " where t1.FCreateTime>='%2:s' and t1.FCreateTime <= '%3:s' \r\n"
    "   and t3.FSpecial = 0 and (t6.FSpecial is null or t6.FSpecial = 0) %4:s ");

// FProfitPercent divides summed profit by summed receivable rather than averaging the lines'
// margins: lines of 100 with 20 profit and 50 with 5 profit give 25/150, about 0.167.
const QString TShopSalesMX::ReceiptsSQL = QStringLiteral(
    " select t1.FStockID, t4.FName as FStockName, t1.FID, \r\n"
    "   Sum(t2.FDiscount) as FDiscount, Sum(t2.FDiscount * t2.FNum) as FDiscountMoney, \r\n"
    "   t1.FCreateMan, t5.FName as FCreateManName, t1.FCreateTime, \r\n"
    "   Sum(t2.FDReceivable) as FOutMoney, Sum(t2.FInPrice * t2.FNum) as FInMoney, \r\n"
    "   Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum) as FProfitMoney, \r\n"
    "   Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum)/Sum(t2.FDReceivable) as FProfitPercent, \r\n"
    "    t1.FUpLoadTime \r\n"
    " from %0:s t1 \r\n"
    " left join %1:s t2 on t1.FID = t2.FID \r\n"
    " left join Product t3 on t2.FProdID = t3.FID \r\n"
    " left join bicstock t4 on t1.FStockID = t4.FID \r\n"
    " left join Employee t5 on t1.FCreateMan = t5.FID \r\n"
    " left join Manufacturer t6 on t3.FManuID = t6.FID \r\n"
    " where '%2:s' <= t1.FCreateTime and t1.FCreateTime <= '%3:s' \r\n"
    "  and t3.FSpecial = 0 and (t6.FSpecial is null or t6.FSpecial = 0) %4:s \r\n"
    " group by t1.FID ");

// FOutRecNum counts distinct receipts with a line in the big type, so a receipt spanning two big
// types counts once in each.
const QString TShopSalesMX::BigTypesSQL = QStringLiteral(
    "select t3.FBigTypeID as FRootKindID, t4.FName as FStockName, \r\n"
    "   Sum(t2.FDiscount) as FDiscount, Sum(t2.FDiscount * t2.FNum) as FDiscountMoney, \r\n"
    "   Sum(t2.FDReceivable) as FOutMoney, Sum(t2.FInPrice * t2.FNum) as FInMoney, \r\n"
    "   Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum) as FProfitMoney, \r\n"
    "   Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum)/Sum(t2.FDReceivable) as FProfitPercent, \r\n"
    "   Sum(t2.FNum) as FNum, count(distinct t1.FID) as FOutRecNum \r\n"
    " from %0:s t1 \r\n"
    " left join %1:s t2 on t1.FID = t2.FID \r\n"
    " left join Product t3 on t2.FProdID = t3.FID \r\n"
    " left join bicstock t4 on t1.FStockID = t4.FID \r\n"
    " left join Manufacturer t6 on t3.FManuID = t6.FID \r\n"
    " where '%2:s' <= t1.FCreateTime and t1.FCreateTime <= '%3:s' \r\n"
    "  and t3.FSpecial = 0 and (t6.FSpecial is null or t6.FSpecial = 0) %4:s \r\n"
    " group by t3.FBigTypeID \r\n"
    " order by t3.FBigTypeID");

// FNetOutMoney and FCost take the tax out per product by FCostMethod: with method 0 a receivable
// of 113 at an out tax rate of 0.13 becomes 113 / 1.13 = 100, with any other method 113 * (1 -
// 0.13) = 98.31.
const QString TShopSalesMX::ShopsSQL = QStringLiteral(
    " select t1.FStockID, \r\n"
    "    Sum(t2.FDiscount) as FDiscount, Sum(t2.FDiscount * t2.FNum) as FDiscountMoney,\r\n"
    "     Sum(t2.FDReceivable) as FOutMoney, Sum(t2.FInPrice * t2.FNum) as FInMoney,\r\n"
    "     Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum) as FProfitMoney,\r\n"
    "     Sum(t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum)/Sum(t2.FDReceivable) as FProfitPercent,\r\n"
    "     Sum(t2.FDReceivable * case when t3.FCostMethod = 0 then 1 / (1 + t3.FOutTaxRate) else (1 - t3.FOutTaxRate) end ) as FNetOutMoney,\r\n"
    "     Sum(t2.FInPrice * t2.FNum * case when t3.FCostMethod = 0 then 1 / (1 + t3.FInTaxRate) else (1 - t3.FInTaxRate) end ) as FCost,\r\n"
    "     Sum(t2.FNum) as FNum, count(distinct t1.FID) as FOutRecNum\r\n"
    "   from %0:s t1\r\n"
    "   left join %1:s t2 on t1.FID = t2.FID\r\n"
    "   left join Product t3 on t2.FProdID = t3.FID\r\n"
    "   left join bicstock t4 on t1.FStockID = t4.FID\r\n"
    "   left join Manufacturer t6 on t3.FManuID = t6.FID\r\n"
    "   where '%2:s' <= t1.FCreateTime and t1.FCreateTime <= '%3:s' \r\n"
    "    and t3.FSpecial = 0 and (t6.FSpecial is null or t6.FSpecial = 0) %4:s\r\n"
    "   group by t1.FStockID\r\n"
    "   order by t1.FStockID ");

// A single triple of ratio column, numerator and denominator, present under these names in all
// four statements.
const TRatioColumns TShopSalesMX::Ratios = {
    {QStringLiteral("FProfitPercent"), QStringLiteral("FProfitMoney"), QStringLiteral("FOutMoney")}};

// The order is the view index every method here uses: 0 lines, 1 receipts, 2 big types, 3 shops;
// the Left values place the buttons from left to right on the title panel.
const TShopSalesMX::TView TShopSalesMX::Views[ViewCount] = {
    {"明细", 600, "GrdMain", &LinesSQL},
    {"按单号汇总", 660, "GrdMain_GroupBy", &ReceiptsSQL},
    {"按大类汇总", 760, "GrdMain_GroupByBigtype", &BigTypesSQL},
    {"按门店汇总", 860, "GrdMain_GroupByStock", &ShopsSQL},
};

TShopSalesMX::TShopSalesMX(QWidget* AOwner) : TMXTJ(AOwner)
{
    // These two names fill %0:s and %1:s of every statement, as t1 and t2.
    FMainTableName = QStringLiteral("ShopRecentSalesM");
    FChildTableName = QStringLiteral("ShopRecentSalesD");
    CurChildTableCount = ViewCount;
    // Names, captions and pick lists are split on semicolons and line up by position; t1.FStockID
    // appears three times, each with its own caption and pick list.
    FQueryFieldsNames = QStringLiteral(
        "t3.FBigTypeID; t3.FTypeID; t3.FManuID; t2.FProdID; t3.FBarcode; t3.FName; t1.FID; t1.FCreateMan; "
        "t1.FChecker; t2.FOutPrice; t1.FSrcID; t1.FPosID; t1.FStockID; t1.FStockID; t1.FStockID; t3.FState; "
        "t1.FMemberID; t1.FRMB; t1.FCreditCard; t1.FCoupons; t1.FHK; t1.FOther; "
        "t2.FDReceivable - IfNull(t2.FInPrice, 0) * t2.FNum; t1.FShouldMoney; t1.FUpLoadTime; t2.FNum; "
        "IfNull(t2.FMaxNum, 0) - IfNull(t2.FNum, 0) ");
    FQueryFieldsCaption = FormatTemplate(
        QStringLiteral(
            "商品大类; 商品小类; %0:s编号; 商品编码; 商品条码; 商品名称; 销售单号; 收银员; 授权人; 销售价; "
            "原小票单号; POS机号; 销售门店; 大区; 小区; 商品状态; 会员卡号; 现金; 银行卡; 礼券; 微信; 支付宝; "
            "利润额; 收银金额; 上传时间; 数量; 录入最大差"),
        {ManuCaption});
    FQueryFieldsValueType = QStringLiteral("; ; ; ; S; S; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;D; ; ");
    FQueryFieldsSQLList = QStringLiteral(
        "ProdBigKindListSQL; ProdKindListSQL; ManuListSQL; ; ; ; ; EmpListSQL; EmpListSQL;  ; ; ; StockListSQL; "
        "ShopBigAreaListSQL; ShopAreaListSQL; SysType_ProdState; ; ; ; ; ; ; ; ; ; ; ");
}

TShopSalesMX::~TShopSalesMX() = default;

void TShopSalesMX::Init(int ModuleID)
{
    TMXTJ::Init(ModuleID);
    // A different view takes effect at the next query, so the buttons need no handler.
    for (int i = 0; i < ViewCount; ++i) {
        // PanelTitle, as parent, owns each button; RadioButtons keeps them in view order.
        auto* b = new QRadioButton(QString::fromUtf8(Views[i].Caption), PanelTitle);
        b->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        b->move(Views[i].Left, 5);
        b->adjustSize();
        RadioButtons[i] = b;
    }
    // The shop view is the one checked when the page opens.
    RadioButtons[ViewCount - 1]->setChecked(true);
}

QString TShopSalesMX::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    QString where = QueryWhereSQL(QString());
    // The shop's id goes after the other conditions in %4:s, e.g. DeptID 12 adds " and
    // t1.FStockID=12".
    if (UserScope == 3)  // a shop sees its own receipts only
        where += QStringLiteral(" and t1.FStockID=") + QString::number(DeptID);
    // GridName is handed back through the reference, so the caller learns which grid layout
    // matches the chosen statement.
    const TView& v = Views[GetCurrTableIndex()];
    GridName = QString::fromLatin1(v.GridName);
    return FormatTemplate(*v.Statement, {FMainTableName, FChildTableName, GetStartDateText(), GetEndDateText(), where});
}

bool TShopSalesMX::ChartOfView(int TableIndex, TChartSpec&)
{
    // One row per big type or per shop; sales lines and receipts are lists, not groups.
    return TableIndex == 2 || TableIndex == 3;
}

TRatioColumns TShopSalesMX::RatioColumns(int) const { return Ratios; }

bool TShopSalesMX::DrillOfView(int TableIndex, TDrillSpec& Spec) const
{
    // The sales lines of a receipt, a big type or a shop.
    static const char* const keys[ViewCount][2] = {
        {nullptr, nullptr}, {"FID", "销售单号"}, {"FRootKindID", "商品大类"}, {"FStockID", "销售门店"}};
    // View 0 already is the sales lines, so it offers no drill; indexes outside the four views are
    // refused too.
    if (TableIndex <= 0 || TableIndex >= ViewCount)
        return false;
    // Every drill targets view 0, with the row's key column, e.g. FStockID for a row of the shop
    // view, and that key's caption.
    Spec.DetailTable = 0;
    Spec.KeyField = QLatin1String(keys[TableIndex][0]);
    Spec.Caption = QString::fromUtf8(keys[TableIndex][1]);
    Spec.DetailCaption = QString::fromUtf8(Views[0].Caption);
    return true;
}

// The shop and big-type views name their keys through dictionaries registered at their first query.
bool TShopSalesMX::ShowsRowsWhileArriving(int TableIndex) const
{
    // Lines and receipts may show rows as they arrive; the two group views wait until their
    // dictionary is loaded.
    return (TableIndex != 2 && TableIndex != 3) || DictionariesLoaded(TableIndex);
}

void TShopSalesMX::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    // A non-empty list means this view's dictionary was registered at an earlier query, so it is
    // not registered twice.
    if (DictList->Count() > 0)  // registered at the view's first query
        return;
    switch (GetCurrTableIndex()) {
    case 2:
        LoadDictionary(DictList, QStringLiteral("FRootKindID"), QStringLiteral("ProdBigKindListSQL"), true);
        break;
    case 3:
        LoadDictionary(DictList, QStringLiteral("FStockID"), QStringLiteral("StockListSQL"), true);
        break;
    default:
        break;
    }
}
