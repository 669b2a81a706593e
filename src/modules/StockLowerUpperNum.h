#pragma once
// Module 101: each shop's lower and upper stock limits of its products beside the current stock
// and the limits over all shops; a manager changes the two limits of a row, and every change is
// logged.
#include "UMXTJ.h"

class TStockLowerUpperNum : public TMXTJ {
    Q_OBJECT
public:
    explicit TStockLowerUpperNum(QWidget* AOwner);
    ~TStockLowerUpperNum() override;

    void Init(int ModuleID) override;
    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    void btnModify_Click(QObject* Sender) override;
    bool HasAction(int Right) const override;  // query and modify
    // The two-number dialog's confirmation: str1 the new lower limit, str2 the upper one
    // (empty: none) of stored data row ARow.
    void btnModify_Done(int ARow, const QString& str1, const QString& str2);

    // %0:s the conditions.
    static const QString LimitsSQL;
    // Follows "update " and the main table; %0:s lower, %1:s upper, %2:d user, %3:s shop, %4:s product.
    static const QString LimitsUpdateSQL;
    // The log row of a change, with the same five values.
    static const QString LimitsLogSQL;
    // The limits are int columns.
    static constexpr double MaxLimit = 2147483647.0;
};
