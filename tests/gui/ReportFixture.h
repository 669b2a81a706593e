#pragma once
// Shared set-up of the report page tests: the demo database, a tab control and toast lent to
// the pages, the seams answered by the test, and every statement that reaches the server.
#include "DBGateway.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "ReportPages.h"
#include "Seams.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UGridBinding.h"
#include "UInputQuery.h"
#include "UInputQuery2.h"
#include "UMXTJ.h"
#include "UQueryCondition.h"
#include "UStringPointerList.h"

#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

struct TDemoUser {
    int id;
    const char* name;
    int scope;
    int dept;
};
// Employee rows of the demo: 8001 head office (query everywhere, modify on the editing pages), 8004 the manager of shop 1001.
inline const TDemoUser kHeadOffice{1, "周明远", 0, 0};
inline const TDemoUser kShopUser{4, "赵海峰", 3, 1001};

class TReportFixture {
public:
    QTemporaryDir docs;
    QTabWidget* tabs = nullptr;
    TToast* toast = nullptr;
    QStringList statements;  // as sent, without the session's "set names"
    QStringList errors;      // the application's error display
    QStringList questions;   // confirmation boxes
    int answer = 7;          // to the confirmation boxes
    int editorOpened = 0;    // the condition editor, or any other dialog (always cancelled)
    int inputOpened = 0;     // the input dialogs
    // Fills an input dialog and returns its modal result; null: cancel.
    std::function<int(QDialog*)> onInput;

    void setUp()
    {
        InitPubData();
        TestSupport::UseTemporaryDocuments(docs);
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        RegisterReportPages();
        tabs = new QTabWidget;
        tabs->resize(1280, 742);
        toast = new TToast(tabs);
        ModuleHost().TabControl = tabs;
        ModuleHost().Toast = toast;
        Seams::SetModalHook([this](QDialog* d) {
            if (!qobject_cast<TFmInputQuery*>(d) && !qobject_cast<TFmInputQuery2*>(d)) {
                ++editorOpened;
                return 2;
            }
            ++inputOpened;
            return onInput ? onInput(d) : 7;
        });
        Seams::SetErrorHook([this](const QString& m) { errors << m; });
        Seams::SetConfirmHook([this](const QString& m) {
            questions << m;
            return answer;
        });
        SetStatementObserver([this](const QString& s) {
            if (s != QLatin1String("set names GBK"))
                statements << s;
        });
    }

    void tearDown()
    {
        SetStatementObserver(nullptr);
        delete tabs;
        tabs = nullptr;
        Seams::ResetAll();
        ResetGateway();
    }

    // Before each test: no pages, nothing recorded, the head-office user of a 24-shop chain.
    void reset()
    {
        while (tabs->count())
            delete tabs->widget(0);
        ProcessDeferredQueue();
        statements.clear();
        errors.clear();
        questions.clear();
        answer = 7;
        editorOpened = inputOpened = 0;
        onInput = nullptr;
        signIn(kHeadOffice);
        ShopCount = 24;
        MaxQueryMonths = 0;
        Seams::SetNowHook(nullptr);
        toast->hide();
    }

    static void signIn(const TDemoUser& u)
    {
        UserID = u.id;
        UserName = QString::fromUtf8(u.name);
        UserScope = u.scope;
        DeptID = u.dept;
    }

    // Opens the module's page as the main window's button would, the first editor dismissed.
    template <class T>
    T* open(int module)
    {
        OpenModule(module);
        ProcessDeferredQueue();
        auto* page = qobject_cast<T*>(tabs->currentWidget()->findChild<TMXTJ*>());
        if (page)
            page->TabPage()->resize(tabs->size());
        return page;
    }

    void query(TMXTJ* page)
    {
        statements.clear();
        page->btnMXQuery->click();
    }

    // Statements sent that start with the given text (letter case ignored).
    QStringList sent(const QString& start) const
    {
        QStringList out;
        for (const QString& s : statements)
            if (s.startsWith(start, Qt::CaseInsensitive))
                out << s;
        return out;
    }

    static void selectRow(TMXTJ* page, int row)
    {
        page->StringGrid1->SetSelection(TGridRect{1, row, page->StringGrid1->ColCount() - 1, row});
    }

    static int column(TMXTJ* page, const char* field)
    {
        return page->ListFieldFinally[page->GetCurrTableIndex()]->IndexOf(QLatin1String(field));
    }

    static QString cell(TMXTJ* page, const char* field, int row)
    {
        return page->StringGrid1->Cells(column(page, field), row);
    }

    // Every text of a data row, to tell that nothing else changed.
    static QStringList rowTexts(TMXTJ* page, int row)
    {
        QStringList out;
        for (int c = 0; c < page->StringGrid1->ColCount(); ++c)
            out << page->StringGrid1->Cells(c, row);
        return out;
    }

    // The grid's columns are exactly the visible definitions of its grid name, and the result
    // brings every field the definitions name, so no raw column shows and none is left empty.
    static void checkColumnsDefined(TMXTJ* page, int module, const QString& grid)
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select FFieldName, FVisible from ModuleField where FModID=%1 and FGridName='%2' order by FDisplayIndex")
                     .arg(module)
                     .arg(grid);
        OpenQuery(q.get());
        QStringList visible;
        for (; !q->Eof(); q->Next()) {
            const QString name = q->AsString(0).toLower();
            QVERIFY2(page->DataSets[page->GetCurrTableIndex()]->FindField(name) >= 0, qPrintable(name));
            if (q->AsLargeInt(1) != 0)
                visible << name;
        }
        QVERIFY(!visible.isEmpty());
        TStringPointerList* fields = page->ListFieldFinally[page->GetCurrTableIndex()];
        QStringList shown;
        for (int i = 1; i < fields->Count(); ++i)
            shown << fields->Get(i).toLower();
        QCOMPARE(shown, visible);
    }

    // One condition on every field the page declares, joined with "or", so that each reaches
    // the statement and rows still come back. Returns the number of conditions.
    static int conditionOnEveryField(TMXTJ* page)
    {
        static const QHash<QString, QString> values{
            {QStringLiteral("门店"), QStringLiteral("1001")},   {QStringLiteral("大区"), QStringLiteral("11")},
            {QStringLiteral("小区"), QStringLiteral("101")},    {QStringLiteral("商品编号"), QStringLiteral("1")},
            {QStringLiteral("条码"), QStringLiteral("69")},     {QStringLiteral("商品名称"), QStringLiteral("面")},
            {QStringLiteral("商品状态"), QStringLiteral("1")},  {QStringLiteral("商品小类"), QStringLiteral("101")},
            {QStringLiteral("商品大类"), QStringLiteral("1")},  {QStringLiteral("供应商"), QStringLiteral("2")}};
        TQueryFieldDeclaredList fields;
        if (!page->Declaration().BuildFieldDefines(fields))
            return 0;
        for (const TQueryFieldDeclared& d : fields) {
            const bool text = d.Define.ValueType.trimmed() == QLatin1String("S");
            page->FQueryFieldMsgList.append(new TQueryFieldMsg(d.Caption, d.Define, QString(),
                                                               text ? QStringLiteral("like") : QStringLiteral("="),
                                                               QString(), QStringLiteral("or"),
                                                               values.value(d.Caption, QStringLiteral("?"))));
        }
        return int(fields.size());
    }

    // A picture for a person to look at, when LUMO_SHOTS_DIR names a folder.
    static void shot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        const bool wasHidden = w->isHidden();
        w->show();
        QTest::qWait(30);
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (wasHidden)
            w->hide();
    }

    static QString serverDay(int offset = 0)
    {
        return QueryString(QStringLiteral("select date_format(curdate() + interval %1 day, '%Y-%m-%d')").arg(offset));
    }
};

// The text boxes of an input dialog, found by name.
inline QLineEdit* dialogEdit(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }
