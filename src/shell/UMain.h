#pragma once
#include "UFormZoom.h"

#include <QDateTime>
#include <QIcon>
#include <QMap>
#include <functional>

class QButtonGroup;
class QLabel;
class TMemo;
class QTabWidget;
class TPictureButton;
class TToast;

// The main window: welcome tab with the module buttons, sign-in after it shows, rights,
// yesterday's sales. Owns the toast, the tab control and the button pictures for the run.
class TFmMain : public TFormZoom {
    Q_OBJECT
public:
    explicit TFmMain(QWidget* parent = nullptr);
    ~TFmMain() override;

    bool bLogined = false;

    QTabWidget* TabControl1;
    QWidget* TabItem1;
    QLabel* ImageLogo;
    QLabel* Image2Bar;
    QLabel* LabelWelcome;
    QLabel* LabelCaption;
    QLabel* LabelYesterday;
    TMemo* MemoYesterday;
    TPictureButton* btnYesterday;
    TPictureButton* btnYesterdayChart;  // shown once yesterday's figures are
    TPictureButton* btnClose;
    TPictureButton* btnShopSalesMX;
    TPictureButton* btnShopProdOutTJ;
    TPictureButton* btnProduct;
    TPictureButton* btnSalePlan_EveryGoods;
    TPictureButton* btnSalePlan_EveryGoodsTJ;
    TPictureButton* btnStockLowerUpperNum;
    TToast* Toast1;
    // 标准, 大, 特大 (ids as TTextSize).
    QButtonGroup* GroupTextSize;
    QMap<QString, QIcon> ImageList1;

    // The report launcher: opens a module's tab or brings it to the front.
    static std::function<void(TFmMain*, int moduleId)> OpenModule;
    static TFmMain* Instance();

    void FormCreate() override;
    void Sync_Login(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam);
    void CheckIfVerifyCode();
    void SetRights();
    void ResizeAllChild() override;

    // The statement and the toast text of yesterday's sales for the signed-in scope.
    static QString YesterdayStatement(const QDateTime& now);
    // The sales amounts of that day, the same day last year and last month, for the chart.
    static QString YesterdayChartStatement(const QDateTime& now);
    static QString ScopeText();

public slots:
    void btnYesterdayClick();
    void btnYesterdayChartClick();
    void btnNumClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TPictureButton* makeButton(const char* name, const QString& text, int x, int y, int tag);
    void postLogin();
    bool m_loginPosted = false;  // set for good by the first post
    QDateTime m_yesterdayAt;     // when the figures on screen were asked for
};
