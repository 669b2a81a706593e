#pragma once
// Product information: the chain's products with their master data, and for one product the
// shops that carry it ("查区域性").
#include "UMXTJ.h"

class TPictureButton;

class TProduct : public TMXTJ {
    Q_OBJECT
public:
    explicit TProduct(QWidget* AOwner);
    ~TProduct() override;

    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    void Init(int ModuleID) override;
    void LoadPopedomState() override;
    // Shows the shops of the product in the selected grid row; nothing without one.
    void btnArea_Click(QObject* Sender);

    TPictureButton* btnArea = nullptr;

    static const QString ProductSQL;  // %0:s the product table, %1:s the conditions
    static const QString ShopsSQL;    // %0:d the product
    // Adds the product list's dictionaries to DictList, reading those not yet read together.
    static void LoadProductDictionaries(TStringPointerList* DictList);
};
