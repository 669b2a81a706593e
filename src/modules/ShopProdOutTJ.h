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
    bool ChartOfView(int TableIndex, TChartSpec& Spec) override;
    TRatioColumns RatioColumns(int TableIndex) const override;
    void Init(int ModuleID) override;

    // The procedure call: ten text arguments %0:s to %9:s and the mode 0.
    static const QString CallSQL;
    // The procedure's margin rate is the margin over sales.
    static const TRatioColumns Ratios;
    static constexpr int CallArgCount = 10;
    // The call for ten argument texts, each escaped once more so the procedure receives it unchanged.
    static QString CallStatement(const QStringList& Args);
    // The ten argument texts of the page's current dates, conditions and user (before escaping).
    QStringList CallArguments();
};
