#include "StockLowerUpperNum.h"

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
#include "UInputQuery2.h"
#include "UStringPointerList.h"

#include <QDateEdit>
#include <QLabel>
#include <QPointer>

const QString TStockLowerUpperNum::LimitsSQL = QStringLiteral(
    "select a.FStockID,a.FProdID,concat(c.FName,c.FSpec)as FName,d.FNum,\r\n"
    "\ta.FStockLowerNum, b.LowAvg,b.LowMin,b.LowMax,\r\n"
    "    a.FStockUpperNum, b.UpAvg, b.UpMin, b.UpMax,\r\n"
    "\ta.FModiTime_LowUp,a.FModiMan_LowUp\r\n"
    "from\r\n"
    "(   select FProdID,avg(FStockLowerNum)as LowAvg,min(FStockLowerNum)as LowMin,max(FStockLowerNum)as LowMax,\r\n"
    "\t\t            avg(FStockUpperNum)as UpAvg, min(FStockUpperNum)as UpMin, max(FStockUpperNum)as UpMax from prodshop where FOperat=1\r\n"
    "\tgroup by FProdID\r\n"
    ")as b,\r\n"
    "product c,\r\n"
    "prodshop a\r\n"
    "left join Stock d on a.FProdID=d.FProdID and a.FStockID=d.FStockID\r\n"
    "where a.FOperat=1 %0:s\r\n"
    "    and a.FProdID=b.FProdID and a.FProdID=c.FID\r\n"
    "order by c.FTypeID,a.FProdID,a.FStockID");
const QString TStockLowerUpperNum::LimitsUpdateSQL = QStringLiteral(
    " set FStockLowerNum=%0:s,FStockUpperNum=%1:s,FModiMan_LowUp=%2:d,FModiTime_LowUp=now() where FStockID=%3:s and "
    "FProdID=%4:s;");
const QString TStockLowerUpperNum::LimitsLogSQL = QStringLiteral(
    "insert into prodshop_LowUpRecord(FStockLowerNum,FStockUpperNum,FModiMan_LowUp,FModiTime_LowUp,FStockID,FProdID) "
    "values(%0:s,%1:s,%2:d,now(),%3:s,%4:s);");

TStockLowerUpperNum::TStockLowerUpperNum(QWidget* AOwner) : TMXTJ(AOwner)
{
    FMainTableName = QStringLiteral("prodshop");
    FQueryFieldsNames =
        QStringLiteral("a.FStockID;a.FProdID;c.FBarcode;c.FName;c.FState;c.FTypeID;c.FBigTypeID;c.FManuID");
    FQueryFieldsCaption =
        FormatTemplate(QStringLiteral("门店;商品编号;条码;商品名称;商品状态;商品小类;商品大类;%0:s"), {ManuCaption});
    FQueryFieldsValueType = QStringLiteral(" ; ; S;S; ; ; ; ");
    FQueryFieldsSQLList =
        QStringLiteral("StockListSQL; ; ; ; ProdStateSQL; ProdKindListSQL; ProdBigKindListSQL; ManuListSQL");
}

TStockLowerUpperNum::~TStockLowerUpperNum() = default;

void TStockLowerUpperNum::Init(int ModuleID)
{
    TMXTJ::Init(ModuleID);
    // The list has no date.
    lblMXStartDate->hide();
    dtpMXStartDate->hide();
    lblMXEndDate->hide();
    dtpMXEndDate->hide();
    StringGrid1->SetHeaderRowHeight(40);
}

QString TStockLowerUpperNum::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    QString W = QueryWhereSQL(QString());
    if (UserScope == 3)
        W += QStringLiteral(" and a.FStockID=") + QString::number(DeptID);
    AskBeforeQueryingAllShops(W);
    return FormatTemplate(LimitsSQL, {W});
}

// Shops and people are named through dictionaries registered at the first query.
bool TStockLowerUpperNum::ShowsRowsWhileArriving(int TableIndex) const { return DictionariesLoaded(TableIndex); }

void TStockLowerUpperNum::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    LoadDictionary(DictList, QStringLiteral("FStockID"), QStringLiteral("StockListSQL"), true);
    LoadDictionary(DictList, QStringLiteral("FModiMan_LowUp"), QStringLiteral("EmpListSQL"), true);
}

namespace {
const QString LowerCaption = QStringLiteral("下限");
const QString UpperCaption = QStringLiteral("上限");

// The two limits as typed: the texts to store (upper "null" when left empty), or why not. A
// lower limit above the upper one would have the chain's replenishment order against itself.
struct TLimits {
    TTypedNumber Lower, Upper;
    bool NoUpper = false;
    QString Error;
};
TLimits ReadLimits(const QString& Lower, const QString& Upper)
{
    TLimits l;
    l.Lower = ReadTypedNumber(LowerCaption, Lower, 0, TStockLowerUpperNum::MaxLimit);
    l.NoUpper = Upper.trimmed().isEmpty();
    if (l.NoUpper)
        l.Upper.Text = QStringLiteral("null");
    else
        l.Upper = ReadTypedNumber(UpperCaption, Upper, 0, TStockLowerUpperNum::MaxLimit);
    if (!l.Lower.Error.isEmpty())
        l.Error = l.Lower.Error;
    else if (!l.Upper.Error.isEmpty())
        l.Error = l.Upper.Error;
    else if (!l.NoUpper && l.Lower.Value > l.Upper.Value)
        l.Error = QStringLiteral("下限 %1 大于上限 %2，请修改。").arg(l.Lower.Text, l.Upper.Text);
    return l;
}
}  // namespace

bool TStockLowerUpperNum::HasAction(int Right) const { return Right == 0 || Right == 3; }

void TStockLowerUpperNum::btnModify_Click(QObject*)
{
    const int Row = GridSelectedDataRow(StringGrid1);
    TStringPointerList* fields = ListFieldFinally[GetCurrTableIndex()];
    if (Row == -1 || !fields)
        return;
    auto cell = [&](const char* field) {
        const int c = fields->IndexOf(QLatin1String(field));
        return c >= 0 ? StringGrid1->Cells(c, Row) : QString();
    };
    // The row goes through the dialog as stored, and the find bar keeps it where it is.
    const TFindHold hold(this);
    QPointer<TStockLowerUpperNum> self(this);
    // Which shop and product the limits belong to, as the row shows them.
    const QString subject =
        QStringLiteral("门店：%1\n商品：%2")
            .arg(cell("FStockID").trimmed(), (cell("FProdID").trimmed() + QLatin1Char(' ') + cell("FName")).trimmed());
    ShowInputQuery2(
        QStringLiteral("修改"), QStringLiteral("下限:"), cell("FStockLowerNum"), QStringLiteral("上限:"),
        cell("FStockUpperNum"), StringGrid1->StoredRow(Row),
        [self](int ARow, const QString& t1, const QString& t2) {
            if (self)
                self->btnModify_Done(ARow, t1, t2);
        },
        [](const QString& t1, const QString& t2) {
            const TLimits l = ReadLimits(t1, t2);
            QList<QPair<QString, TTypedNumber>> typed{{LowerCaption, l.Lower}};
            if (!l.NoUpper)
                typed.append({UpperCaption, l.Upper});
            return AcceptTyped(l.Error, typed);
        },
        subject);
}

void TStockLowerUpperNum::btnModify_Done(int ARow, const QString& str1, const QString& str2)
{
    TStringPointerList* fields = ListFieldFinally[GetCurrTableIndex()];
    const int Row = StringGrid1->ShownRow(ARow);
    if (Row == -1 || !fields)
        return;
    const int colProd = fields->IndexOf(QStringLiteral("FProdID"));
    const int colShop = fields->IndexOf(QStringLiteral("FStockID"));
    const TLimits l = ReadLimits(str1, str2);
    if (!l.Error.isEmpty())
        throw Exception(l.Error);
    const QString S = GridKeyText(TextBeforeDot(colShop >= 0 ? StringGrid1->Cells(colShop, Row) : QString()),
                                  QStringLiteral("门店编号"));
    const QString R =
        GridKeyText(colProd >= 0 ? StringGrid1->Cells(colProd, Row) : QString(), QStringLiteral("商品编号"));
    const QVariantList args{l.Lower.Text, l.Upper.Text, UserID, S, R};
    // The change and its log row are kept together or not at all; nothing when the row is gone.
    ExecEdit({QStringLiteral("update ") + FMainTableName + FormatTemplate(LimitsUpdateSQL, args),
              FormatTemplate(LimitsLogSQL, args)});

    // Every row of the product as the page's statement reads it now: this shop's limits and
    // the figures over all shops that the other rows of the product show too.
    RefreshEditedRows(StringGrid1, FormatTemplate(LimitsSQL, {QStringLiteral(" and a.FProdID=") + R}),
                      {QStringLiteral("FStockID"), QStringLiteral("FProdID")});
    // The kept copy of this result shows the edited rows as the grid does.
    KeepShownResult();
}
