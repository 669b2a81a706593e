// Texts that try to change a statement, typed or stored wherever the client puts text into SQL:
// sign-in, phone verification, the condition editor of the two editing pages (and the conditions
// it saves and reads back), and their edit dialogs and grid keys. Driven through the dialogs and
// pages offscreen against the demo database; the statements are those the gateway sends.
#include "Config.h"
#include "Encodings.h"
#include "GbkCodec.h"
#include "InjectionProbes.h"
#include "Product.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoods.h"
#include "ShopSalesMX.h"
#include "ShownText.h"
#include "StockLowerUpperNum.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "ULogin.h"
#include "UVerifyCode.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTcpServer>

using namespace Injection;

namespace {
enum { ColCaption = 1, ColValue = 3 };
const QString kHarmless = QStringLiteral("Hqz7");
const QString kDevice = QStringLiteral("inject-test-device-000000000000001");
const QString kSection = QStringLiteral("lumo_cy");

// The probes of the table, each alone and after a valid value.
void addProbeRows(const QString& valid, int skipKinds = 0)
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kinds");
    for (const Probe& p : Probes()) {
        if (p.kinds & skipKinds)
            continue;
        QTest::newRow(qPrintable(p.name)) << p.text << p.kinds;
        if (!valid.isEmpty())
            QTest::newRow(qPrintable(valid + QLatin1Char(' ') + p.name)) << valid + p.text << p.kinds;
    }
}

QString hexOf(const QString& text) { return QString::fromLatin1(Gbk::Encode(text).toHex()); }

// Statements with a call's literal `inner` compared as the statement the procedure prepares from it.
QString compareCall(const QString& harmless, const QString& probed, int inner, const QString& probeValue)
{
    const Shape h = Lex(harmless);
    const Shape p = Lex(probed);
    if (!p.error.isEmpty() || h.tokens != p.tokens || h.literals.size() != p.literals.size() ||
        inner >= h.literals.size())
        return QStringLiteral("call changed: ") + Printable(probed, 300);
    for (int i = 0; i < h.literals.size(); ++i)
        if (i != inner && h.literals.at(i) != p.literals.at(i))
            return QStringLiteral("literal %1 changed").arg(i);
    return CompareShape(LiteralText(h.literals.at(inner)), LiteralText(p.literals.at(inner)), kHarmless, probeValue);
}
}  // namespace

class TestInjection : public QObject {
    Q_OBJECT
    TReportFixture f;
    QStringList sent;  // every statement, also outside the report pages
    std::function<int(QDialog*)> onEditor;

    QString lastLogin() const
    {
        for (int i = sent.size() - 1; i >= 0; --i)
            if (sent.at(i).startsWith(QLatin1String("select t1.FID, t1.FNo")))
                return sent.at(i);
        return QString();
    }

    std::unique_ptr<TFmLogin> signIn(const QString& user, const QString& pass)
    {
        ResetSessionForTests();
        auto dlg = std::make_unique<TFmLogin>();
        dlg->EditUser->setText(user);
        dlg->EditPass->setText(pass);
        sent.clear();
        QTest::mouseClick(dlg->ButtonLogin, Qt::LeftButton);
        return dlg;
    }

    // The SMS page is not reachable: the verification dialog only checks codes here.
    static void unreachableWeb(QTcpServer& closed)
    {
        Config().PrimaryServer = QStringLiteral("127.0.0.1");
        Config().FallbackServer = QStringLiteral("127.0.0.1");
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        Config().WebPort = closed.serverPort();
        closed.close();
    }

    // Opens the page with its first condition editor answered by `script`, then queries.
    template <class T>
    T* openWithConditions(int module, const std::function<void(TFmQuery*)>& script)
    {
        onEditor = [script](QDialog* d) {
            TFmQuery* q = d->findChild<TFmQuery*>();
            if (!q)
                return 2;
            script(q);
            q->btnOK->click();
            return d->result();
        };
        T* page = f.open<T>(module);
        onEditor = nullptr;
        ProcessDeferredQueue();
        if (page) {
            // The plans of the server's day, the only ones that may change.
            page->dtpMXStartDate->setDate(QDate::fromString(ServerDay(), Qt::ISODate));
            f.query(page);
        }
        return page;
    }

    // Adds a condition on the caption as a tap on the field does, then types the value.
    static void addCondition(TFmQuery* q, const QString& caption, const QString& value)
    {
        int row = -1;
        for (int r = 1; r <= GridLastDataRow(q->GridLeft); ++r)
            if (q->GridLeft->Cells(0, r) == caption)
                row = r;
        QVERIFY2(row > 0, qPrintable(caption));
        q->Clock = [] { return qint64(1000000); };
        emit q->GridLeft->CellClicked(0, row);
        const int added = GridLastDataRow(q->GrdCondition);
        QCOMPARE(q->GrdCondition->Cells(ColCaption, added), caption);
        q->GrdCondition->SetCells(ColValue, added, value);
    }

    // The page's statement of the last query.
    QString pageStatement(const char* start) const
    {
        const QStringList s = f.sent(QLatin1String(start));
        return s.size() == 1 ? s.first() : QString();
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // The report fixture records the pages' statements; this test needs the shell's too.
        SetStatementObserver(TestSupport::OnUiThread([this](const QString& s) {
            if (s == QLatin1String("set names GBK"))
                return;
            sent << s;
            f.statements << s;
        }));
        Seams::SetModalHook([this](QDialog* d) {
            if (qobject_cast<TFmInputQuery*>(d) || qobject_cast<TFmInputQuery2*>(d)) {
                ++f.inputOpened;
                return f.onInput ? f.onInput(d) : 7;
            }
            ++f.editorOpened;
            return onEditor ? onEditor(d) : 2;
        });
        Seams::SetDeviceIdHook([] { return kDevice; });
        Seams::SetEndProgramHook(
            [](int code) { QFAIL(qPrintable(QStringLiteral("program ended with %1").arg(code))); });
        const QStringList trail = GbkBackslashChars();
        QVERIFY(trail.contains(QStringLiteral("縗")));
        for (const Probe& p : Probes())
            QVERIFY2(Gbk::Decode(Gbk::Encode(p.text)) == p.text, qPrintable(p.name));
    }
    void cleanupTestCase()
    {
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='13800000001' and verifycode='135790'"));
        f.tearDown();
    }
    void init()
    {
        f.reset();
        sent.clear();
        onEditor = nullptr;
        Seams::SetDeviceIdHook([] { return kDevice; });
        for (const char* key : {"Query179", "Query101", "user", "AutoLogin", "Pass"})
            WriteIniString(kSection, QLatin1String(key), QString());
    }

    // The employee number enters as a number: anything but digits (after the quotes and
    // semicolons the sign-in drops) is the unknown account -1, never the digits before it.
    void employeeNumber_data() { addProbeRows(QStringLiteral("8001")); }
    void employeeNumber()
    {
        QFETCH(QString, value);
        auto good = signIn(QStringLiteral("8001"), QStringLiteral("123456"));
        const QString asSelf = lastLogin();
        QCOMPARE(good->result(), 6);
        auto bad = signIn(QStringLiteral("abc"), QStringLiteral("123456"));
        const QString asNobody = lastLogin();
        QVERIFY(asNobody.contains(QLatin1String("t1.FNo = -1 ")));

        auto dlg = signIn(value, QStringLiteral("123456"));
        QString rest = value;
        rest.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char(';'));
        const bool onlyNumber = rest.startsWith(QLatin1String("8001")) && rest.mid(4).trimmed().isEmpty();
        QCOMPARE(lastLogin(), onlyNumber ? asSelf : asNobody);
        QCOMPARE(dlg->result(), onlyNumber ? 6 : 0);
        QCOMPARE(UserID, onlyNumber ? 1 : 0);
        if (!onlyNumber)
            QCOMPARE(dlg->LabelLoginInfo->text(), QStringLiteral("户名密码不正确!"));
    }

    // The same number stored as the remembered user is read into the box and treated alike.
    void rememberedUser_data() { addProbeRows(QStringLiteral("8001"), LineBreak | Long); }
    void rememberedUser()
    {
        QFETCH(QString, value);
        WriteIniString(kSection, QStringLiteral("user"), value);
        ResetSessionForTests();
        TFmLogin dlg;
        QCOMPARE(dlg.EditUser->text(), value.trimmed());
        dlg.EditPass->setText(QStringLiteral("123456"));
        sent.clear();
        QTest::mouseClick(dlg.ButtonLogin, Qt::LeftButton);
        const QString stmt = lastLogin();
        QVERIFY(!stmt.isEmpty());
        QString rest = value.trimmed();
        rest.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char(';'));
        if (rest.trimmed() != QLatin1String("8001")) {
            QVERIFY2(stmt.contains(QLatin1String("t1.FNo = -1 ")), qPrintable(Printable(stmt, 400)));
            QCOMPARE(dlg.result(), 0);
        }
    }

    // Typed passwords become digits; a remembered one (decrypted from the settings) is a literal.
    void password_data() { addProbeRows(QStringLiteral("123456")); }
    void password()
    {
        QFETCH(QString, value);
        auto h = signIn(QStringLiteral("8001"), kHarmless);
        const QString harmless = lastLogin();
        auto dlg = signIn(QStringLiteral("8001"), value);
        const QString typed = dlg->EditPass->text().trimmed();  // the box holds ten characters
        QCOMPARE(CompareShape(harmless, lastLogin(), EncodePassword(kHarmless), EncodePassword(typed)), QString());
        QCOMPARE(dlg->result(), typed == QLatin1String("123456") ? 6 : 0);

        // Remembered: the stored encoded text itself.
        WriteIniString(kSection, QStringLiteral("user"), QStringLiteral("8001"));
        WriteIniString(kSection, QStringLiteral("AutoLogin"), QStringLiteral("1"));
        const QString stored = MakeRememberedPassword(Seams::Now(), value, Config().RememberedPasswordKey);
        WriteIniString(kSection, QStringLiteral("Pass"), stored);
        // The cipher keeps one byte of each character (the system stores digits there).
        const QString held = ReadRememberedPassword(stored, Seams::Now(), Config().RememberedPasswordKey);
        ResetSessionForTests();
        TFmLogin remembered;
        if (held.isEmpty()) {
            // Nothing remembered: the box waits for a typed password.
            QCOMPARE(remembered.EditPass->text(), QString());
            return;
        }
        QCOMPARE(remembered.EditPass->text(), TFmLogin::kPlaceholder);
        sent.clear();
        QTest::mouseClick(remembered.ButtonLogin, Qt::LeftButton);
        QCOMPARE(CompareShape(harmless, lastLogin(), EncodePassword(kHarmless), held), QString());
        QCOMPARE(remembered.result(), 0);
        QCOMPARE(remembered.LabelLoginInfo->text(), QStringLiteral("户名密码不正确!"));
    }

    // The device id is a literal in the sign-in and in the row the verification writes, where it
    // arrives byte for byte. (Ids longer than the column are not tried: the system gives 32.)
    void device_data() { addProbeRows(QString(), Long); }
    void device()
    {
        QFETCH(QString, value);
        Seams::SetDeviceIdHook([] { return QStringLiteral("Hqz7"); });
        auto h = signIn(QStringLiteral("8001"), QStringLiteral("123456"));
        const QString harmless = lastLogin();
        Seams::SetDeviceIdHook([value] { return value; });
        const QString where = QStringLiteral("binary FHardware = _gbk X'%1'").arg(hexOf(value));
        ExecSQL(QStringLiteral("delete from workstation where ") + where);
        auto dlg = signIn(QStringLiteral("8001"), QStringLiteral("123456"));
        QCOMPARE(CompareShape(harmless, lastLogin(), kHarmless, value), QString());
        QCOMPARE(dlg->result(), 6);
        QVERIFY(NeedSmsVerify);

        QTcpServer closed;
        unreachableWeb(closed);
        ExecSQL(
            QStringLiteral(
                "insert into web_verifycode (mobile, verifycode, dateline) values ('%1', '135790', unix_timestamp())")
                .arg(UserMobile));
        TFVerifyCode verify;
        verify.EditCode->setText(QStringLiteral("135790"));
        sent.clear();
        QTest::mouseClick(verify.ButtonOK, Qt::LeftButton);
        TestSupport::UseTestDatabase();
        QCOMPARE(verify.result(), 6);
        QCOMPARE(QueryInteger(QStringLiteral("select count(*) from workstation where ") + where, -1), 1);
        ExecSQL(QStringLiteral("delete from workstation where ") + where);
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='%1' and verifycode='135790'").arg(UserMobile));
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
    }

    // The typed code (the box holds ten characters) is a literal and finds no code.
    void verificationCode_data() { addProbeRows(QStringLiteral("135790")); }
    void verificationCode()
    {
        QFETCH(QString, value);
        UserMobile = QStringLiteral("13800000001");
        UserID = 1;
        DeviceID = kDevice;
        QTcpServer closed;
        unreachableWeb(closed);
        ExecSQL(QStringLiteral(
            "insert into web_verifycode (mobile, verifycode, dateline) values ('13800000001', '135790', unix_timestamp())"));
        auto check = [this](const QString& code, QString& stmt, QString& typed) {
            TFVerifyCode dlg;
            // The box keeps digits only; the statement must be safe without that filter too.
            dlg.EditCode->setValidator(nullptr);
            dlg.EditCode->setText(code);
            typed = dlg.EditCode->text().trimmed();
            sent.clear();
            QTest::mouseClick(dlg.ButtonOK, Qt::LeftButton);
            stmt = sent.isEmpty() ? QString() : sent.first();
            return std::make_pair(dlg.result(), dlg.LabelUpdateInfo->text());
        };
        QString harmless, probed, typedH, typed;
        check(kHarmless, harmless, typedH);
        const auto got = check(value, probed, typed);
        TestSupport::UseTestDatabase();
        if (typed.isEmpty()) {
            QCOMPARE(got.second, QStringLiteral("验证码不能为空！"));
            return;
        }
        QCOMPARE(CompareShape(harmless, probed, kHarmless, typed), QString());
        QCOMPARE(got.first, 0);
        QCOMPARE(got.second, QStringLiteral("验证码无效！"));
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
    }

    // Names from the database with markup in them are shown as typed wherever they appear:
    // the condition line and the drill strip with their tool tips (a tool tip takes markup, and
    // an image in it is read when shown: /dev/zero ends the program), the grid's menu, the chart
    // and any dialog. Every widget alive is walked at each step, so a new one is covered too.
    void markupShownAsText()
    {
        // Names are read once a run (the dictionaries are kept): one run with both kinds.
        const QString image = QStringLiteral("<img src=\"/dev/zero\">"), bold = QStringLiteral("<b>x</b>");
        const QString day = ServerDay(-1);
        // A shop, a supplier of goods it sold yesterday and one of those goods take the name.
        const QStringList sold = TReportFixture::directRow(
            QStringLiteral("select t3.FID, t3.FManuID from ShopRecentSalesM t1 join ShopRecentSalesD t2 on t2.FID = "
                           "t1.FID join Product t3 on t3.FID = t2.FProdID join Manufacturer t6 on t6.FID = t3.FManuID "
                           "where t1.FStockID = 1001 and t1.FCreateTime >= '%1' and t1.FCreateTime < '%2' and "
                           "t3.FSpecial = 0 and t6.FSpecial = 0 limit 1")
                .arg(day, ServerDay()));
        QCOMPARE(sold.size(), 2);
        const QString shop = QStringLiteral("1001"), productId = sold[0], supplier = sold[1];
        QList<QPair<QString, QString>> renamed{{QStringLiteral("bicstock"), shop},
                                               {QStringLiteral("Manufacturer"), supplier},
                                               {QStringLiteral("Product"), productId}};
        QStringList old;
        for (const auto& r : renamed)
            old << TReportFixture::directRow(
                       QStringLiteral("select FName from %1 where FID = %2").arg(r.first, r.second))
                       .value(0);
        auto rename = [&](const QStringList& to) {
            for (int i = 0; i < renamed.size(); ++i)
                QVERIFY(ExecSQL(QStringLiteral("update %1 set FName = \"%2\" where FID = %3")
                                    .arg(renamed[i].first, EscapeSQLString(to[i]), renamed[i].second)));
        };
        const QString shopName = image, supplierName = bold, productName = bold + image;
        rename({shopName, supplierName, productName});
        const auto back = qScopeGuard([&] { rename(old); });
        const QStringList hostile{image, bold};
        auto walk = [&](const char* step) {
            const QStringList bad = ShownText::TakenAsMarkup(hostile);
            QVERIFY2(bad.isEmpty(), qPrintable(QLatin1String(step) + QLatin1Char('\n') + bad.join(QLatin1Char('\n'))));
        };
        // Dialogs are walked while open and drawn (an image source would be read then).
        QStringList dialogs;
        onEditor = [&](QDialog* d) {
            dialogs << d->windowTitle();
            walk("dialog");
            d->resize(800, 600);
            d->grab();
            return 2;
        };

        // 48 by shop, with conditions on the shop and the supplier (both picked from lists,
        // named in the condition line).
        auto* p = f.open<TShopSalesMX>(48);
        QVERIFY(p);
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        for (const auto& [dict, value] : {std::pair{"StockListSQL", shop}, std::pair{"ManuListSQL", supplier}}) {
            auto d = std::find_if(fields.begin(), fields.end(), [&](const TQueryFieldDeclared& x) {
                return x.Define.DictName == QLatin1String(dict);
            });
            QVERIFY2(d != fields.end(), dict);
            p->FQueryFieldMsgList.append(new TQueryFieldMsg(d->Caption, d->Define, QString(), QStringLiteral("="),
                                                            QString(), QStringLiteral("or"), value));
        }
        // Both picked from their lists (shown, then cancelled): the line names what was picked.
        dialogs.clear();
        for (const char* dict : {"StockListSQL", "ManuListSQL"})
            PickFromDictionary(QLatin1String(dict), [](int) {});
        QCOMPARE(dialogs.size(), 2);
        p->dtpMXStartDate->setDate(QDate::fromString(day, Qt::ISODate));
        p->dtpMXEndDate->setDate(QDate::fromString(day, Qt::ISODate));
        QVERIFY(p->RadioButtons[3]);
        p->RadioButtons[3]->setChecked(true);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QString line = p->LabelConditionLine->property("fullText").toString();
        QVERIFY2(line.contains(shopName) && line.contains(supplierName), qPrintable(line));
        ShownText::Hover(p->LabelConditionLine);
        QCOMPARE(ShownText::ShownToolTip(), line);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                TReportFixture::shot(w, QStringLiteral("markup-condition-line-tip"));
        TReportFixture::shot(p->TabPage(), QStringLiteral("markup-condition-line"));
        walk("condition line");

        // The shop's row: its menu, then its lines with the shop on the drill strip.
        TStringGrid* g = p->StringGrid1;
        const int keyCol = TReportFixture::column(p, "FStockID");
        int row = -1;
        for (int r = 1; r <= g->DataRowCount(); ++r)
            if (g->Cells(keyCol, r).contains(shopName))
                row = r;
        QVERIFY2(row > 0, "the renamed shop has no row");
        const QModelIndex i = g->IndexOf(1, row);
        g->View()->setCurrentIndex(i);
        g->ShowCellMenu(g->View()->viewport()->mapToGlobal(g->View()->visualRect(i).center()));
        auto* menu = g->findChild<QMenu*>(QStringLiteral("GridMenu"));
        QVERIFY(menu);
        walk("grid menu");
        auto* drill = menu->findChild<QAction*>(QStringLiteral("actDrill"));
        QVERIFY(drill);
        menu->close();
        if (p->btnChart && !p->btnChart->isHidden()) {
            p->btnChart->click();
            QVERIFY(dialogs.contains(QStringLiteral("图表")));
        }
        drill->trigger();
        QTRY_VERIFY(p->Drilled() || !f.errors.isEmpty());  // run once the menu's event is over
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        ShownText::Hover(p->LabelDrill);
        QVERIFY2(ShownText::ShownToolTip().contains(shopName), qPrintable(ShownText::ShownToolTip()));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                TReportFixture::shot(w, QStringLiteral("markup-drill-tip"));
        walk("drill strip");
        // The detail's rows name the product.
        const int nameCol = TReportFixture::column(p, "FProdName");
        QVERIFY(nameCol > 0);
        bool productShown = false;
        for (int r = 1; r <= g->DataRowCount(); ++r)
            productShown = productShown || g->Cells(nameCol, r).startsWith(productName);  // and its size
        QVERIFY(productShown);
        walk("detail");

        // The product file: "查区域性" titles its list with the product's name.
        auto* product = f.open<TProduct>(1);
        QVERIFY(product && product->btnArea);
        product->FQueryFieldMsgList.append(TReportFixture::condition(
            QStringLiteral("商品编号"), QStringLiteral("t1.FID"), QStringLiteral("="), productId));
        f.query(product);
        QCOMPARE(product->StringGrid1->DataRowCount(), 1);
        TReportFixture::selectRow(product, 1);
        dialogs.clear();
        product->btnArea->click();
        QCOMPARE(dialogs, QStringList{productName + QStringLiteral(" 区域性")});
        onEditor = nullptr;
    }

    // A value typed into the condition editor of the daily plan page (179) and the stock limits
    // page (101): text stays one literal (inside the procedure's own statement too) and finds what
    // a harmless text finds; a number that is not a number is refused by the editor; the saved
    // conditions come back as the Parts' format allows and build the same statement.
    void conditionValue_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kinds");
        struct Field {
            int module;
            const char* caption;
            bool text;
            const char* valid;
        };
        const Field fields[] = {{179, "商品名称", true, ""},
                                {179, "门店", false, "1001"},
                                {179, "小区", false, "101"},
                                {101, "条码", true, ""},
                                {101, "门店", false, "1002"}};
        for (const Field& fd : fields) {
            const QString caption = QString::fromUtf8(fd.caption);
            for (const Probe& p : Probes()) {
                const QString value = QString::fromLatin1(fd.valid) + p.text;
                QTest::addRow("%d %s %s", fd.module, fd.caption, qPrintable(p.name))
                    << fd.module << caption << fd.text << value << p.kinds;
            }
        }
    }
    void conditionValue()
    {
        QFETCH(int, module);
        QFETCH(QString, caption);
        QFETCH(bool, text);
        QFETCH(QString, value);
        QFETCH(int, kinds);
        const char* start = module == 179 ? "call FmSalePlan_EveryGoods" : "select a.FStockID,a.FProdID";
        auto run = [&](const QString& v, QString& stmt, int& rows) {
            while (f.tabs->count())
                delete f.tabs->widget(0);
            ProcessDeferredQueue();
            WriteIniString(kSection, TQueryConditions::QuerySettingKey(module), QString());
            TMXTJ* page = module == 179 ? static_cast<TMXTJ*>(openWithConditions<TSalePlan_EveryGoods>(
                                              module, [&](TFmQuery* q) { addCondition(q, caption, v); }))
                                        : static_cast<TMXTJ*>(openWithConditions<TStockLowerUpperNum>(
                                              module, [&](TFmQuery* q) { addCondition(q, caption, v); }));
            QVERIFY(page);
            stmt = pageStatement(start);
            rows = page->StringGrid1->DataRowCount();
        };
        QString harmless, probed, none;
        int harmlessRows = -1, probedRows = -1, noneRows = -1;
        run(text ? kHarmless : QStringLiteral("Hqz7x"), none, noneRows);  // a number condition that is refused
        if (text)
            run(kHarmless, harmless, harmlessRows);
        run(value, probed, probedRows);
        QVERIFY(!probed.isEmpty());
        const QString held = value.left(TQueryFieldMsg::MaxLen);
        if (!text) {
            // Refused in the editor, naming the field; never a digit taken from the front of it:
            // the same statement as without the condition.
            QCOMPARE(f.errors.size(), 2);
            for (const QString& e : f.errors)
                QVERIFY2(e.startsWith(caption + QStringLiteral("：“")) &&
                             e.endsWith(QStringLiteral("”不是有效的数字，请修改或删除这一行。")),
                         qPrintable(e));
            QCOMPARE(probed, none);
            QCOMPARE(probedRows, noneRows);
            return;
        }
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QString diff =
            module == 179 ? compareCall(harmless, probed, 1, held) : CompareShape(harmless, probed, kHarmless, held);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Typed wildcards and backslashes act in the pattern as a user expects them to.
        if (!(kinds & (Wildcard | Backslash)))
            QCOMPARE(probedRows, harmlessRows);

        // Saved with the confirmation, read back by a new page: the value as the format keeps it
        // (one line, cut at a "\t" or "\n" pair), in the same statement.
        while (f.tabs->count())
            delete f.tabs->widget(0);
        ProcessDeferredQueue();
        QString readBack;
        auto keep = [&](TFmQuery* q) { readBack = q->GrdCondition->Cells(ColValue, 1); };
        TMXTJ* page = module == 179 ? static_cast<TMXTJ*>(openWithConditions<TSalePlan_EveryGoods>(module, keep))
                                    : static_cast<TMXTJ*>(openWithConditions<TStockLowerUpperNum>(module, keep));
        QVERIFY(page);
        QString expected = held;
        expected.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        for (const char* sep : {"\\t", "\\n"})
            expected = expected.left(expected.indexOf(QLatin1String(sep)));
        QCOMPARE(readBack, expected);
        const QString reread = pageStatement(start);
        const QString diff2 = module == 179 ? compareCall(harmless, reread, 1, expected)
                                            : CompareShape(harmless, reread, kHarmless, expected);
        QVERIFY2(diff2.isEmpty(), qPrintable(diff2));
    }

    // Typed into the edit dialogs, nothing but a number is sent; keys read from the grid must be
    // whole integers, a NUL or anything after the digits included.
    void editDialogs_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kinds");
        for (int module : {179, 101})
            for (const Probe& p : Probes()) {
                QTest::addRow("%d %s", module, qPrintable(p.name)) << module << p.text << p.kinds;
                QTest::addRow("%d 5 %s", module, qPrintable(p.name))
                    << module << QStringLiteral("5") + p.text << p.kinds;
            }
    }
    void editDialogs()
    {
        QFETCH(int, module);
        QFETCH(QString, value);
        TMXTJ* page = nullptr;
        auto shopCondition = [module](TFmQuery* q) {
            addCondition(q, QStringLiteral("门店"), module == 179 ? QStringLiteral("1001") : QStringLiteral("1002"));
        };
        if (module == 179)
            page = openWithConditions<TSalePlan_EveryGoods>(module, shopCondition);
        else
            page = openWithConditions<TStockLowerUpperNum>(module, shopCondition);
        QVERIFY(page);
        QVERIFY(page->StringGrid1->DataRowCount() > 0);
        const int row = 1;
        const QStringList before = TReportFixture::rowTexts(page, row);

        // The number typed: refused with a message naming the field and the text, nothing sent;
        // the dialog shown again is cancelled.
        QString typed;
        auto refused = [&](const QString& field) {
            return f.errors.size() == 1 && f.errors[0].startsWith(field) && f.errors[0].contains(typed.trimmed());
        };
        f.onInput = [&](QDialog* d) {
            if (f.inputOpened > 1)
                return 7;
            QLineEdit* e = dialogEdit(d, "Edit1");
            e->setText(value);
            typed = e->text();
            if (QLineEdit* e2 = dialogEdit(d, "Edit2"))
                e2->setText(QStringLiteral("9"));
            return 6;
        };
        TReportFixture::selectRow(page, row);
        f.statements.clear();
        f.errors.clear();
        f.inputOpened = 0;
        page->btnModify->click();
        QVERIFY2(refused(module == 179 ? QStringLiteral("计划销量") : QStringLiteral("下限")),
                 qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QVERIFY(f.sent(QStringLiteral("START")).isEmpty());
        QCOMPARE(TReportFixture::rowTexts(page, row), before);

        // The upper limit of 101 alike.
        if (module == 101) {
            f.onInput = [&](QDialog* d) {
                if (f.inputOpened > 1)
                    return 7;
                dialogEdit(d, "Edit1")->setText(QStringLiteral("3"));
                dialogEdit(d, "Edit2")->setText(value);
                typed = dialogEdit(d, "Edit2")->text();
                return 6;
            };
            f.statements.clear();
            f.errors.clear();
            f.inputOpened = 0;
            page->btnModify->click();
            QVERIFY2(refused(QStringLiteral("上限")), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QVERIFY(f.statements.isEmpty());
        }

        // The keys of the row, tampered: shop "1001<probe>.name", product "<id><probe>".
        for (const char* field : {"FStockID", "FProdID"}) {
            const int col = TReportFixture::column(page, field);
            const QString original = page->StringGrid1->Cells(col, row);
            const bool shop = QByteArray(field) == "FStockID";
            const QString digits = shop ? TextBeforeDot(original) : original;
            const QString cell = shop ? digits + value + original.mid(digits.size()) : original + value;
            page->StringGrid1->SetCells(col, row, cell);
            f.onInput = [](QDialog* d) {
                dialogEdit(d, "Edit1")->setText(QStringLiteral("8"));
                if (QLineEdit* e2 = dialogEdit(d, "Edit2"))
                    e2->setText(QStringLiteral("9"));
                return 6;
            };
            f.statements.clear();
            f.errors.clear();
            page->btnModify->click();
            const QString key = shop ? TextBeforeDot(cell) : cell;
            QCOMPARE(f.errors,
                     QStringList{QStringLiteral("%1“%2”不是整数，未保存修改。")
                                     .arg(shop ? QStringLiteral("门店编号") : QStringLiteral("商品编号"), key)});
            QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
            QVERIFY(f.sent(QStringLiteral("START")).isEmpty());
            page->StringGrid1->SetCells(col, row, original);
        }
    }
};

QTEST_MAIN(TestInjection)
#include "tst_injection.moc"
