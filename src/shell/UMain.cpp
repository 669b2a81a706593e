/*
 * Builds the main window's welcome tab: module buttons that stay disabled until rights load, a
 * text-size group, the previous-day sales summary with its chart, and a toast. Showing the window
 * posts one deferred sign-in. Sync_Login runs the login dialog, CheckIfVerifyCode may ask for an
 * SMS code, and SetRights enables the granted buttons before bLogined is set. Clicks before that
 * point call postLogin instead of acting. The figures and the chart share one statement built from
 * the UserScope and DeptID that the login dialog filled, and the chart reuses the time of the last
 * figures query.
 */
#include "UMain.h"
#include "UMXTJ.h"
#include "UQueryProgress.h"
#include "UChart.h"
#include "Config.h"
#include "DBGateway.h"
#include "Memo.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "PubFunc.h"
#include "ShellSql.h"
#include "SqlFormat.h"
#include "QrCode.h"
#include "Seams.h"
#include "TextSize.h"
#include "Toast.h"
#include "TouchStyle.h"
#include "ULogin.h"
#include "UStringPointerList.h"
#include "UVerifyCode.h"

#include <QApplication>
#include <QButtonGroup>
#include <QPushButton>
#include <QCloseEvent>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

// Q_INIT_RESOURCE has to run outside any namespace, so it lives in this free function, which the
// constructor calls.
static void initShellResources() { Q_INIT_RESOURCE(shell); }

// The pages borrow the main window's tab control, toast and pictures.
std::function<void(TFmMain*, int)> TFmMain::OpenModule = [](TFmMain* main, int moduleId) {
    // The host fields are set again before each open, so a page always gets this window's
    // controls.
    ModuleHost().TabControl = main->TabControl1;
    ModuleHost().Toast = main->Toast1;
    ModuleHost().Images = &main->ImageList1;
    ::OpenModule(moduleId);
};

namespace {
// The constructor sets this and the destructor clears it.
TFmMain* g_instance = nullptr;

}  // namespace

// Returns null when no window exists or the last one has been destroyed.
TFmMain* TFmMain::Instance() { return g_instance; }

TFmMain::TFmMain(QWidget* parent) : TFormZoom(parent)
{
    initShellResources();
    g_instance = this;
    setObjectName(QStringLiteral("FmMain"));
    resize(1280, 700);
    setFont(PixelFont(font(), 14));

    TabControl1 = new QTabWidget(ScaledLayout1);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setTabPosition(QTabWidget::North);
    TabControl1->setGeometry(0, 0, DesignWidth, DesignHeight);  // fills the design surface
    TabItem1 = new QWidget;
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    TabControl1->addTab(TabItem1, QStringLiteral("欢迎"));
    TabControl1->tabBar()->setFont(PixelFont(font(), 28));
    // With many tabs open every tab stays in view, its caption shortened, rather than
    // scrolling "欢迎" away behind small arrows.
    TabControl1->tabBar()->setElideMode(Qt::ElideRight);
    TabControl1->tabBar()->setUsesScrollButtons(false);
    // The touch style is applied to the whole application, not only to this window.
    ApplyTouchStyle(qApp);

    ImageLogo = new QLabel(TabItem1);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(16, 16, 153, 145);
    ImageLogo->setScaledContents(true);
    Image2Bar = new QLabel(TabItem1);
    Image2Bar->setObjectName(QStringLiteral("Image2Bar"));
    Image2Bar->setGeometry(200, 16, 153, 145);
    Image2Bar->setScaledContents(true);

    LabelWelcome = new QLabel(QStringLiteral("Welcome！ "), TabItem1);
    LabelWelcome->setObjectName(QStringLiteral("LabelWelcome"));
    LabelWelcome->setTextFormat(Qt::PlainText);  // greets the user by the name stored for them
    LabelWelcome->setGeometry(16, 180, 780, 50);
    LabelWelcome->setFont(PixelFont(font(), 28));
    LabelCaption = new QLabel(QStringLiteral("澄岳掌上版"), TabItem1);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    LabelCaption->setGeometry(16, 250, 400, 60);
    LabelCaption->setFont(PixelFont(font(), 32, QStringLiteral("华文楷体")));
    LabelCaption->setStyleSheet(QStringLiteral("color: #00BFFF"));  // deep sky blue
    LabelYesterday = new QLabel(TabItem1);
    LabelYesterday->setObjectName(QStringLiteral("LabelYesterday"));
    LabelYesterday->setTextFormat(Qt::PlainText);
    LabelYesterday->setGeometry(16, 432, 721, 24);
    LabelYesterday->setFont(PixelFont(font(), 16, QStringLiteral("宋体")));
    // Lines break at the blanks between the figures, never inside a name or a number. Taller
    // than the design's 97 so that four lines of the CJK font show without a scroll bar.
    MemoYesterday = new TMemo(TabItem1);
    MemoYesterday->setObjectName(QStringLiteral("MemoYesterday"));
    MemoYesterday->setGeometry(16, 464, 721, 112);
    MemoYesterday->setReadOnly(true);
    MemoYesterday->setFont(PixelFont(font(), 16, QStringLiteral("宋体")));

    // The last argument becomes Tag, the module ID that btnNumClick passes to OpenModule; the two
    // buttons that open no module get 0.
    btnYesterday = makeButton("btnYesterday", QStringLiteral("查昨天销售额"), 424, 16, 0);
    btnClose = makeButton("btnClose", QStringLiteral("退    出"), 598, 16, 0);
    btnShopSalesMX = makeButton("btnShopSalesMX", QStringLiteral("近期收银数据查询"), 422, 117, 48);
    btnShopProdOutTJ = makeButton("btnShopProdOutTJ", QStringLiteral("  商品出库(销售) 汇总  "), 598, 117, 71);
    btnSalePlan_EveryGoods =
        makeButton("btnSalePlan_EveryGoods", QStringLiteral("各店销售计划 - 每日各商品"), 422, 221, 179);
    btnSalePlan_EveryGoodsTJ =
        makeButton("btnSalePlan_EveryGoodsTJ", QStringLiteral("各店销售计划 - 统计"), 598, 221, 180);
    btnStockLowerUpperNum = makeButton("btnStockLowerUpperNum", QStringLiteral("各店配货上下限"), 422, 317, 101);
    btnProduct = makeButton("btnProduct", QStringLiteral("商品信息查询"), 598, 317, 1);
    // The only picture button enabled from the start. SetRights skips enabled buttons, so exiting
    // never depends on rights.
    btnClose->setEnabled(true);
    // At the end of the query-time line; nothing changes on the welcome page until it is needed.
    btnYesterdayChart = new TPictureButton(QStringLiteral("图表"), TabItem1);
    btnYesterdayChart->setObjectName(QStringLiteral("btnYesterdayChart"));
    btnYesterdayChart->setGeometry(647, 422, 90, 40);
    btnYesterdayChart->setFont(PixelFont(font(), 14, QStringLiteral("宋体")));
    // Disabled as well as hidden until there are figures: the rights step passes over it then
    // (no module grants it) and lists of the enabled buttons stay as they were.
    btnYesterdayChart->setEnabled(false);
    btnYesterdayChart->hide();
    connect(btnYesterdayChart, &QPushButton::clicked, this,
            [this] { Seams::Guard([this] { btnYesterdayChartClick(); }); });
    connect(btnYesterday, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnYesterdayClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &TFmMain::btnCloseClick);
    // The module buttons share one handler, which tells them apart by the sender's Tag.
    for (TPictureButton* b : {btnShopSalesMX, btnShopProdOutTJ, btnProduct, btnSalePlan_EveryGoods,
                              btnSalePlan_EveryGoodsTJ, btnStockLowerUpperNum})
        connect(b, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnNumClick(); }); });

    // Button pictures for the module pages, by name.
    QStyle* st = style();
    // Module pages look these icons up by name through ModuleHost().Images.
    ImageList1 = {{QStringLiteral("m0"), st->standardIcon(QStyle::SP_FileDialogDetailedView)},
                  {QStringLiteral("Add"), st->standardIcon(QStyle::SP_FileDialogNewFolder)},
                  {QStringLiteral("AddMX"), st->standardIcon(QStyle::SP_FileDialogListView)},
                  {QStringLiteral("Query"), st->standardIcon(QStyle::SP_FileDialogContentsView)},
                  {QStringLiteral("Auditing"), st->standardIcon(QStyle::SP_DialogApplyButton)},
                  {QStringLiteral("Cancel"), st->standardIcon(QStyle::SP_DialogCancelButton)},
                  {QStringLiteral("Item 0"), st->standardIcon(QStyle::SP_FileIcon)},
                  {QStringLiteral("Del"), st->standardIcon(QStyle::SP_TrashIcon)},
                  {QStringLiteral("Exit"), st->standardIcon(QStyle::SP_DialogCloseButton)},
                  {QStringLiteral("Export"), st->standardIcon(QStyle::SP_DialogSaveButton)},
                  {QStringLiteral("Modify"), st->standardIcon(QStyle::SP_FileDialogDetailedView)},
                  {QStringLiteral("Print Preview"), st->standardIcon(QStyle::SP_FileDialogInfoView)},
                  {QStringLiteral("Print"), st->standardIcon(QStyle::SP_DriveFDIcon)},
                  {QStringLiteral("Save"), st->standardIcon(QStyle::SP_DialogSaveButton)}};
    btnYesterday->setIcon(ImageList1.value(QStringLiteral("Query")));
    btnClose->setIcon(ImageList1.value(QStringLiteral("Exit")));
    for (TPictureButton* b : {btnShopSalesMX, btnShopProdOutTJ, btnProduct, btnSalePlan_EveryGoods,
                              btnSalePlan_EveryGoodsTJ, btnStockLowerUpperNum})
        b->setIcon(ImageList1.value(QStringLiteral("m0")));

    // The text size, remembered per user: 标准 as designed, 大 and 特大 for reading at arm's length.
    auto* sizeCaption = new QLabel(QStringLiteral("字号"), TabItem1);
    sizeCaption->setObjectName(QStringLiteral("LabelTextSize"));
    sizeCaption->setFont(PixelFont(font(), 18));
    sizeCaption->setGeometry(900, 28, 56, 24);
    GroupTextSize = new QButtonGroup(this);
    const QStringList sizeNames = TextSizeNames();
    // Each size's button gets a font 3 px larger than the one before, for example 14, 17 and 20 px
    // for three names, and the buttons sit 104 px apart.
    for (int i = 0; i < sizeNames.size(); ++i) {
        // Not a picture button: the rights step enables those, this one is always usable.
        auto* b = new QPushButton(sizeNames[i], TabItem1);
        b->setObjectName(QStringLiteral("btnTextSize%1").arg(i));
        b->setCheckable(true);
        b->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid #8AA4C8; border-radius: 4px; background: #FFFFFF; }"
                           "QPushButton:checked { background: #3C8DD8; color: #FFFFFF; }"));
        b->setFont(PixelFont(font(), 14 + 3 * i));
        b->setGeometry(960 + 104 * i, 16, 96, 48);
        GroupTextSize->addButton(b, i);
    }
    // The current size is cast straight to a button ID, so the ID order must match the order of
    // TextSizeNames.
    GroupTextSize->button(int(CurrentTextSize()))->setChecked(true);
    // A click sets the size. The notifier connection below then checks the matching button,
    // including after changes made elsewhere, such as LoadTextSize at sign-in.
    connect(GroupTextSize, &QButtonGroup::idClicked, this, [](int id) { SetTextSize(TTextSize(id)); });
    connect(TextSizeNotifier(), &TTextSizeNotifier::Changed, this,
            [this] { GroupTextSize->button(int(CurrentTextSize()))->setChecked(true); });

    Toast1 = new TToast(this);
    Toast1->FadeInTime = 300;
    Toast1->FadeOutTime = 300;
    Toast1->BoxHeight = 50;
    Toast1->BoxWidth = 100;
    FormCreate();
}

TFmMain::~TFmMain()
{
    // Cleared only if this window is still the registered one, so a newer window is not forgotten.
    if (g_instance == this)
        g_instance = nullptr;
}

// Every module button starts disabled at 163 by 73 px, and SetRights enables it by name.
TPictureButton* TFmMain::makeButton(const char* name, const QString& text, int x, int y, int tag)
{
    auto* b = new TPictureButton(text, TabItem1);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, 163, 73);
    b->setFont(PixelFont(font(), 14, QStringLiteral("宋体")));
    b->setIconSize(QSize(24, 24));
    b->Tag = tag;
    b->setEnabled(false);
    return b;
}

void TFmMain::FormCreate()
{
    WorkRect = rect();
    TFormZoom::FormCreate();
    setWindowTitle(QStringLiteral("澄岳掌上版"));
    LabelCaption->setText(QStringLiteral("澄岳掌上版"));
    MemoYesterday->setPlainText(
        QStringLiteral("本软件支持Windows、Android、iOS、MacOS，下载网址是：") + QStringLiteral("\r\n") +
        Config().DownloadPageAddress + QStringLiteral(" ") + QStringLiteral("\r\n") + QStringLiteral("二维码见上方。") +
        QStringLiteral("\r\n") +
        QStringLiteral("支持手势放大或缩小，用双指缩放，如果屏幕有灰或不灵敏，可以使用三根手指来缩放。"));
}

void TFmMain::ResizeAllChild()
{
    // Keeps WorkRect equal to the window rect and resizes the scaled layout to it.
    WorkRect = rect();
    SetLayoutSize(WorkRect.size());
}

void TFmMain::showEvent(QShowEvent* event)
{
    TFormZoom::showEvent(event);
    // Runs on every show, but postLogin posts the sign-in at most once.
    postLogin();
}

// Sign-in is posted once per run: a show event or a tap while the login dialog is open
// (its event loop runs deferred calls) must not open a second dialog on top of it.
void TFmMain::postLogin()
{
    if (m_loginPosted || bLogined)
        return;
    m_loginPosted = true;
    // Sync_Login runs later from the deferred queue, not inside the show event.
    PostDeferred(nullptr, 0, 0, 0, this, &TFmMain::Sync_Login);
}

void TFmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing the main window ends the program.
    Seams::EndProgram(0);
}

void TFmMain::Sync_Login(QObject*, int, qintptr, qintptr)
{
    ImageLogo->setPixmap(QPixmap(QStringLiteral(":/PngImage_Logo")));
    // The QR code encodes the same download address that the welcome memo prints.
    Image2Bar->setPixmap(QPixmap::fromImage(QrCodeImage(Config().DownloadPageAddress, 290)));
    TFmLogin login(this);
    // Any result other than 6 ends the program, including 7 from the exit button.
    if (Seams::ExecModal(&login) == 6) {
        Seams::Guard([this] { CheckIfVerifyCode(); });
    } else {
        Seams::EndProgram(0);
    }
}

void TFmMain::CheckIfVerifyCode()
{
    // NeedSmsVerify was set by the login dialog's signIn.
    if (NeedSmsVerify) {
        TFVerifyCode verify(this);
        verify.labMobile->setText(UserMobile + QStringLiteral(" (如果不正确请联系网管)"));
        if (Seams::ExecModal(&verify) != 6) {
            Seams::EndProgram(0);
            return;
        }
    }
    // bLogined is set only after the rights are applied. Until then, clicks reach postLogin, which
    // does nothing because m_loginPosted stays set.
    SetRights();
    bLogined = true;
}

// A disabled picture button is enabled when its name, with the three-letter prefix replaced by
// "Fm", is in the list the Rights query loads. For example, btnProduct is looked up as FmProduct.
void TFmMain::SetRights()
{
    // The size is loaded per user now that UserID is known.
    LoadTextSize();
    TStringPointerList rights;
    QueryToStringList(FormatTemplate(QString::fromUtf8(ShellSql::Rights), {UserID}), &rights);
    // The list is sorted before the IndexOf lookups below.
    rights.SetSorted(true);
    for (TPictureButton* b : TabItem1->findChildren<TPictureButton*>()) {
        if (b->isEnabled())
            continue;
        const QString key = QStringLiteral("Fm") + b->objectName().mid(3);
        if (rights.IndexOf(key) >= 0)
            b->setEnabled(true);
    }
    // btnYesterday has no module of its own; it follows the right that enables btnShopProdOutTJ.
    btnYesterday->setEnabled(btnShopProdOutTJ->isEnabled());
    setWindowTitle(QStringLiteral("澄岳掌上版 ") + QString::number(UserID) + QStringLiteral(" ") + UserName +
                   QStringLiteral(" 所在门店或部门:") +
                   (DeptID == 0 ? QStringLiteral("总部") : QString::number(DeptID)));
    LabelWelcome->setText(QStringLiteral("Welcome!") + UserName);
}

void TFmMain::btnNumClick()
{
    if (!bLogined) {
        postLogin();
        return;
    }
    auto* b = qobject_cast<TPictureButton*>(sender());
    if (!b)
        return;
    ShowToast(Toast1, QStringLiteral("正在打开..."));
    // Lets the toast paint before the module opens.
    QApplication::processEvents();
    if (OpenModule)
        OpenModule(this, b->Tag);
}

namespace {
// The filter condition and the message for one scope. In both, %d is DeptID, and in the message %s
// is the stock name.
struct ScopeRow {
    const char* condition;
    const char* text;
};
ScopeRow scopeRow(int scope)
{
    // Scope 1 covers the stocks two levels under DeptID, 2 those directly under it, 3 DeptID
    // itself, and any other value applies no filter.
    switch (scope) {
    case 1:
        return {
            " and t1.FStockID in (select a.FID from bicstock a,bicstock b where b.FParentID=%d and a.FParentID=b.FID)",
            "您的默认查询范围是%d.%s大区\r\n(如果要修改默认查询范围，请联系网管)    "};
    case 2:
        return {" and t1.FStockID in (select a.FID from bicstock a where a.FParentID=%d)",
                "您的默认查询范围是%d.%s小区\r\n(如果要修改默认查询范围，请联系网管)    "};
    case 3:
        return {" and t1.FStockID=%d", "您的默认查询范围是%d.%s门店\r\n(如果要修改默认查询范围，请联系网管)    "};
    default:
        return {"", "您默认查询范围是总部(如果要修改默认\r\n查询范围，请联系网管设置为某区或店)    "};
    }
}
}  // namespace

// Covers the day before now, from its date string to 23:59:59.999, and only outgoing type 6. For
// example, scope 3 with DeptID 12 gives the condition "and t1.FOutTypeID=6 and t1.FStockID=12".
QString TFmMain::YesterdayStatement(const QDateTime& now)
{
    const QDateTime day = now.addDays(-1);
    const QString condition = QStringLiteral("and t1.FOutTypeID=6") +
                              FormatTemplate(QString::fromUtf8(scopeRow(UserScope).condition), {DeptID});
    return FormatTemplate(QString::fromUtf8(ShellSql::Yesterday),
                          {QStringLiteral("StockProdKindOut"), day.toString(QStringLiteral("yyyy-MM-dd")),
                           day.toString(QStringLiteral("yyyy-MM-dd 23:59:59.999")), condition});
}

QString TFmMain::YesterdayChartStatement(const QDateTime& now)
{
    // The same day and condition as the figures: only the select list differs.
    const QString figures = YesterdayStatement(now);
    // Keeps Yesterday's text from " from ( " onward behind the chart's select list, which gives
    // one row of three raw sums: the day, a year before and a month before.
    return QString::fromUtf8(ShellSql::YesterdayChart) + figures.mid(figures.indexOf(QStringLiteral(" from ( ")));
}

QString TFmMain::ScopeText()
{
    // Fills the scope message with DeptID and StockName.
    return FormatTemplate(QString::fromUtf8(scopeRow(UserScope).text), {DeptID, StockName});
}

void TFmMain::btnYesterdayClick()
{
    if (!bLogined) {
        postLogin();
        return;
    }
    // The time is read once, so the label, the statement and the chart all use the same day.
    const QDateTime now = Seams::Now();
    const QString sql = YesterdayStatement(now);
    // Kept so that a cancel can put the previous label back.
    const QString shownBefore = LabelYesterday->text();
    LabelYesterday->setText(QStringLiteral("查询时间:") + now.toString(QStringLiteral("MM-dd hh:mm:ss")));
    TReportRoute route(true);
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = sql;
    // The window stays live while the server works, and "取消" stops it there.
    if (!OpenWithProgress(q.get(), btnYesterday, MemoYesterday)) {
        LabelYesterday->setText(shownBefore);
        ShowToast(Toast1, QStringLiteral("已取消查询"));
        return;
    }
    // Tabs become blanks so the memo breaks lines between figures.
    QString text = QueryRowsText(q.get(), true);
    if (route.LagSeconds() > 0)
        LabelYesterday->setText(LabelYesterday->text() + QStringLiteral("  数据延迟 %1 秒").arg(route.LagSeconds()));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    MemoYesterday->setPlainText(QStringLiteral("昨天") + text);
    // Stored so the chart queries the same day as these figures, even after midnight.
    m_yesterdayAt = now;
    btnYesterdayChart->setEnabled(true);
    btnYesterdayChart->setVisible(true);
    ShowToast(Toast1, QStringLiteral("查询完成，见下表。\r\n") + ScopeText());
}

void TFmMain::btnYesterdayChartClick()
{
    // Also ignores a chart request made before any figures were loaded.
    if (!bLogined || !m_yesterdayAt.isValid())
        return;
    TReportRoute route(true);
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = YesterdayChartStatement(m_yesterdayAt);
    if (!OpenWithProgress(q.get(), btnYesterdayChart)) {
        ShowToast(Toast1, QStringLiteral("已取消查询"));
        return;
    }
    // The day before the stored time, the same day YesterdayStatement used.
    const QDate day = m_yesterdayAt.date().addDays(-1);
    // The server moves a month end the way QDate does (31 March less a month is 28 February).
    const QDate days[3] = {day, day.addYears(-1), day.addMonths(-1)};
    const char* const names[3] = {"昨天", "去年同期", "上月同期"};
    TChartData data;
    data.Title = QStringLiteral("昨天销售金额：今年与去年同期、上月同期");
    data.SeriesNames = {QStringLiteral("销售金额")};
    data.Values.resize(1);
    data.LabelChars = 40;  // three bars: room for the whole day and ratio
    QStringList missing;
    // A missing row or null gives 0, so the ratios then read 0.00% whenever a compared sum exists.
    const double today = q->Eof() || q->IsNull(0) ? 0 : q->AsFloat(0);
    for (int i = 0; i < 3; ++i) {
        const bool none = q->Eof() || q->IsNull(i);
        const double v = none ? 0 : q->AsFloat(i);
        QString label = QString::fromUtf8(names[i]) + QLatin1Char(' ') + days[i].toString(QStringLiteral("yyyy-MM-dd"));
        // The ratios as the figures above show them.
        if (i > 0 && !none && v != 0)
            label += QStringLiteral(" (%1 %2%)")
                         .arg(i == 1 ? QStringLiteral("同比") : QStringLiteral("环比"),
                              QString::number(today / v * 100, 'f', 2));
        if (none)
            missing << QString::fromUtf8(names[i]);
        data.Categories << label;
        data.Values[0] << v;
    }
    // Names the days that had no sum, joined with 、.
    if (!missing.isEmpty())
        data.Note = missing.join(QStringLiteral("、")) + QStringLiteral("没有销售。");
    TChartChoice choice;
    choice.Caption = QStringLiteral("销售金额");
    choice.SeriesNames = data.SeriesNames;
    // The lambda holds its own copy of data, so the figures outlive this function. Its argument is
    // ignored.
    ShowChart({choice}, 0, [data](int) { return data; });
}

// Exits without asking, as closing the window does.
void TFmMain::btnCloseClick() { Seams::EndProgram(0); }
