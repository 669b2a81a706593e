/*
 * Shows one plan day's planned sales per shop and product and lets the user change the plan of the
 * row selected. The query calls a stored procedure with the day and the WHERE fragment.
 * SelectTable records which day the shown rows belong to, and every later edit targets that day,
 * not the date picker. An edit runs in order: the row and day checks, then the one-number dialog,
 * whose validator checks the range and asks about unusually high plans. Last come the update, a
 * refresh of just the edited rows through the same procedure, and the kept copy of the result.
 */
#include "SalePlan_EveryGoods.h"

#include "DBGateway.h"
#include "Exception.h"
#include "Grid.h"
#include "ModuleEdit.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "SqlFormat.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UInputQuery.h"
#include "UStringPointerList.h"

#include <QDateEdit>
#include <QLabel>
#include <QPointer>

const QString TSalePlan_EveryGoods::PlanCallSQL = QStringLiteral("call FmSalePlan_EveryGoods(\"%0:s\",\"%1:s\")");
const QString TSalePlan_EveryGoods::PlanUpdateSQL = QStringLiteral(
    " set FPlanNum=%0:s,FModiMan=%1:d,FModiTime=now() where FDate='%2:s' and FStockID=%3:s and FProdID=%4:s;");
const QString TSalePlan_EveryGoods::NotTodayMessage = QStringLiteral("只允许修改当天的计划！");
const QString TSalePlan_EveryGoods::PlanCaption = QStringLiteral("计划销量");
// Always divides the 7-day sum by 7, so days without sales count as zero and no sales at all gives
// 0: 35 units sold in the week means 5 a day.
const QString TSalePlan_EveryGoods::UsualSalesSQL = QStringLiteral(
    "select ifnull(sum(FNum),0)/7 from stockprodkindout where FDate>='%0:s' - interval 7 day and FDate<'%0:s' "
    "and FOutTypeID=6 and FStockID=%1:d and FProdID=%2:d");

TSalePlan_EveryGoods::TSalePlan_EveryGoods(QWidget* AOwner) : TMXTJ(AOwner)
{
    FMainTableName = QStringLiteral("SalePlan_EveryGoods");
    // The five lists line up position by position, one entry per query condition; the shop column
    // appears three times, for the shop, big-area and small-area lists.
    FQueryFieldsNames = QStringLiteral(
        "a.FStockID;a.FStockID;a.FStockID;a.FProdID;c.FBarcode;c.FName;c.FState;c.FTypeID;c.FBigTypeID;c.FManuID");
    FQueryFieldsCaption = FormatTemplate(
        QStringLiteral("门店;大区;小区;商品编号;条码;商品名称;商品状态;商品小类;商品大类;%0:s"), {ManuCaption});
    FQueryFieldsValueType = QStringLiteral(" ; ; ; ; S;S; ; ; ; ");
    FQueryFieldsSQLList = QStringLiteral(
        "StockListSQL;ShopBigAreaListSQL; ShopAreaListSQL; ; ; ; ProdStateSQL; ProdKindListSQL; ProdBigKindListSQL; ManuListSQL");
}

TSalePlan_EveryGoods::~TSalePlan_EveryGoods() = default;

void TSalePlan_EveryGoods::Init(int ModuleID)
{
    TMXTJ::Init(ModuleID);
    // One plan day is queried, so the start date becomes the plan day and the end date is hidden.
    lblMXStartDate->setText(QStringLiteral("计划日期"));
    lblMXStartDate->adjustSize();
    lblMXEndDate->hide();
    dtpMXEndDate->hide();
    StringGrid1->SetHeaderRowHeight(40);
}

QString TSalePlan_EveryGoods::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    QString W = QueryWhereSQL(QString());
    // With UserScope 3 the rows are limited to the shop whose number is DeptID.
    if (UserScope == 3)
        W += QStringLiteral(" and a.FStockID=") + QString::number(DeptID);
    AskBeforeQueryingAllShops(W);
    // The procedure gets the plan day and the conditions as quoted text; escaping keeps quotes
    // inside W from ending an argument early.
    return FormatTemplate(PlanCallSQL, {EscapeSQLString(GetStartDateText()), EscapeSQLString(W)});
}

// Shops and people are named through dictionaries registered at the first query.
bool TSalePlan_EveryGoods::ShowsRowsWhileArriving(int TableIndex) const { return DictionariesLoaded(TableIndex); }

void TSalePlan_EveryGoods::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    // Taken after the base class has selected the result, so it names the day of these rows;
    // moving the picker later does not change it.
    Date_LastQuery = GetStartDateText();
    LoadDictionary(DictList, QStringLiteral("FStockID"), QStringLiteral("StockListSQL"), true);
    LoadDictionary(DictList, QStringLiteral("FModiMan"), QStringLiteral("EmpListSQL"), true);
}

bool TSalePlan_EveryGoods::HasAction(int Right) const { return Right == 0 || Right == 3; }

void TSalePlan_EveryGoods::btnModify_Click(QObject*)
{
    // -1 when no row is selected, and nothing happens.
    const int Row = GridSelectedDataRow(StringGrid1);
    TStringPointerList* fields = ListFieldFinally[GetCurrTableIndex()];
    if (Row == -1 || !fields)
        return;
    const QDateTime D = StrToDateTimeOrNow(Date_LastQuery);
    // The picker shows the day of the rows on screen, whatever it was moved to since.
    if (GetStartDateText() != Date_LastQuery)
        dtpMXStartDate->setDate(D.date());
    // Midnight of the server's today; the plan day is also a midnight, so only the same day
    // passes. A plan day two days back differs by 172,800,000 ms and is refused.
    const QDateTime T(ServerNow().date(), QTime(0, 0));
    if (qAbs(D.msecsTo(T)) > 1000) {
        ShowToast(ModuleHost().Toast, NotTodayMessage);
        return;
    }
    const int colPlan = fields->IndexOf(QStringLiteral("FPlanNum"));
    const int colName = fields->IndexOf(QStringLiteral("FName"));
    // A column missing from the result gives empty text instead of an invalid cell read.
    const QString plan = colPlan >= 0 ? StringGrid1->Cells(colPlan, Row) : QString();
    const QString name = colName >= 0 ? StringGrid1->Cells(colName, Row) : QString();
    const int colShop = fields->IndexOf(QStringLiteral("FStockID"));
    const int colProd = fields->IndexOf(QStringLiteral("FProdID"));
    // Only the text before the dot of the shop cell is kept as the shop key, as the edit's update
    // takes it too.
    const QString shop = TextBeforeDot(colShop >= 0 ? StringGrid1->Cells(colShop, Row) : QString());
    const QString product = colProd >= 0 ? StringGrid1->Cells(colProd, Row) : QString();
    // Which shop, product and day the plan belongs to, as the row shows them.
    const QString subject =
        QStringLiteral("门店：%1\n商品：%2\n日期：%3")
            .arg(colShop >= 0 ? StringGrid1->Cells(colShop, Row).trimmed() : QString(),
                 ((colProd >= 0 ? StringGrid1->Cells(colProd, Row).trimmed() : QString()) + QLatin1Char(' ') + name)
                     .trimmed(),
                 D.date().toString(QStringLiteral("yyyy-MM-dd")));
    // The row goes through the dialog as stored, and the find bar keeps it where it is.
    const TFindHold hold(this);
    // The dialog's callbacks may run after the page is gone; through QPointer they then do
    // nothing, or check only the range.
    QPointer<TSalePlan_EveryGoods> self(this);
    ShowInputQuery(
        QStringLiteral("修改"), QStringLiteral("计划销量:"), plan, StringGrid1->StoredRow(Row),
        [self](int ARow, const QString& text) {
            if (self)
                self->btnModify_Done(ARow, text);
        },
        [self, shop, product](const QString& text) {
            // The range check comes first, so the sales query runs only for a number between 1 and
            // MaxPlanNum.
            return CheckTypedNumbers({{PlanCaption, text, 1, MaxPlanNum}}) &&
                   (!self || self->ConfirmUnusualPlan(shop, product, text));
        },
        subject);
}

// Returns true early when the text or the keys cannot be read. Otherwise the limit is the larger
// of 100 times the daily average and 1000: an average of 3 gives 1000, so 1500 asks; an average of
// 20 gives 2000, so 1500 passes.
bool TSalePlan_EveryGoods::ConfirmUnusualPlan(const QString& Shop, const QString& Product, const QString& Typed)
{
    int shop = 0, product = 0;
    const TTypedNumber plan = ReadTypedNumber(PlanCaption, Typed, 1, MaxPlanNum);
    // Keys that are no numbers are refused when the edit is sent.
    if (!plan.Error.isEmpty() || !TryStrToInt(Shop, shop) || !TryStrToInt(Product, product))
        return true;
    const double daily =
        QueryString(FormatTemplate(UsualSalesSQL, {EscapeSQLString(Date_LastQuery), shop, product})).toDouble();
    if (plan.Value <= qMax(UnusualPlanFactor * daily, UnusualPlanFloor))
        return true;
    return Seams::Confirm(QStringLiteral("计划销量 %1 超过该商品近 7 天日均销量（%2）的 %3 倍。\r\n是否保存?")
                              .arg(plan.Text, QString::number(daily, 'f', 1))
                              .arg(UnusualPlanFactor)) == 6;
}

void TSalePlan_EveryGoods::btnModify_Done(int ARow, const QString& str)
{
    TStringPointerList* fields = ListFieldFinally[GetCurrTableIndex()];
    // -1 when the stored row is no longer shown; then nothing is written.
    const int Row = StringGrid1->ShownRow(ARow);
    if (Row == -1 || !fields)
        return;
    const int colProd = fields->IndexOf(QStringLiteral("FProdID"));
    const int colShop = fields->IndexOf(QStringLiteral("FStockID"));
    // The text is read again with the same bounds; a refusal surfaces as an exception carrying its
    // message.
    const TTypedNumber P = ReadTypedNumber(PlanCaption, str, 1, MaxPlanNum);
    if (!P.Error.isEmpty())
        throw Exception(P.Error);
    const QString S = GridKeyText(TextBeforeDot(colShop >= 0 ? StringGrid1->Cells(colShop, Row) : QString()),
                                  QStringLiteral("门店编号"));
    const QString R =
        GridKeyText(colProd >= 0 ? StringGrid1->Cells(colProd, Row) : QString(), QStringLiteral("商品编号"));
    // Writes P.Text, the number as read, with the user and the plan day of the shown rows, for the
    // one shop and product.
    ExecEdit({QStringLiteral("update ") + FMainTableName +
              FormatTemplate(PlanUpdateSQL, {P.Text, UserID, Date_LastQuery, S, R})});

    // The row as the page's own statement reads it now: the plan, its money, who and when.
    const QString where = QStringLiteral(" and a.FStockID=%1 and a.FProdID=%2").arg(S, R);
    // Re-reads only the rows matched by shop and product through the same procedure, so its
    // computed columns agree with a full query.
    RefreshEditedRows(StringGrid1,
                      FormatTemplate(PlanCallSQL, {EscapeSQLString(Date_LastQuery), EscapeSQLString(where)}),
                      {QStringLiteral("FStockID"), QStringLiteral("FProdID")});
    // The kept copy of this result shows the edited rows as the grid does.
    KeepShownResult();
}
