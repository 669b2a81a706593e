#pragma once
// Product sales-out summary: the stored procedure sums the shops' sales-out per product for
// a date range; the page passes it the conditions as WHERE fragments and numbers the rows.
#include "UMXTJ.h"

#include <QStringList>

class TShopProdOutTJ : public TMXTJ {
    Q_OBJECT
public:
    explicit TShopProdOutTJ(QWidget* AOwner);
    ~TShopProdOutTJ() override;

    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    bool ChartOfView(int TableIndex, TChartSpec& Spec) override;
    TRatioColumns RatioColumns(int TableIndex) const override;
    bool DrillOfView(int TableIndex, TDrillSpec& Spec) const override;
    void Init(int ModuleID) override;

    // The sales-out lines a product's figures are summed from, one per shop and day, shown by a
    // drill-down from a product row: %0:s start, %1:s end, %2:s the sales-line conditions (the
    // procedure's %4:s). The conditions on summed figures (利润额, 档期编号, stock) test a
    // product's totals, which the drilled product has passed, so the lines take none of them.
    static const QString LinesSQL;
    static constexpr int LinesView = 1;

    // The procedure call: ten text arguments %0:s to %9:s and the mode 0.
    static const QString CallSQL;
    // The procedure's margin rate is the margin over sales.
    static const TRatioColumns Ratios;
    static constexpr int CallArgCount = 10;
    // The call for ten argument texts, each escaped once more so the procedure receives it unchanged.
    static QString CallStatement(const QStringList& Args);
    // The ten argument texts of the page's current dates, conditions and user (before escaping).
    QStringList CallArguments();

private:
    // The conditions on the sales lines: the editor's of the empty type and the shop user's own shop.
    QString lineConditions();
};
