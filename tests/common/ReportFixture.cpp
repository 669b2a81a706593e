/*
 * Builds and tears down the setting the report page tests run in, and reads results off a page.
 * setUp first runs setUpPages, which loads the demo configuration, points the documents at a
 * temporary folder, and hands the tab control and toast to ModuleHost. It stops there if that
 * failed; otherwise it installs the dialog hooks, the message hooks and a statement observer.
 * tearDown removes the observer before deleting the tabs and resetting the seams and the gateway.
 * reset restores the shared globals and counters between tests. The other helpers press a TMXTJ
 * page's query button and read its StringGrid1 by field name through the current table's
 * ListFieldFinally entry.
 */
#include "ReportFixture.h"

#include "Encodings.h"
#include "OfflineCache.h"

#include <memory>

void TReportFixture::setUp()
{
    setUpPages();
    // QVERIFY2 inside setUpPages only returns from setUpPages itself, so this check keeps the
    // hooks from being installed when no database is configured.
    if (QTest::currentTestFailed())
        return;
    answerDialogs();
    answerMessages();
    // The observer goes through OnUiThread, so statements sent from other threads are appended in
    // event-loop order. The session's character-set statement is dropped so that tests can compare
    // the list exactly.
    SetStatementObserver(TestSupport::OnUiThread([this](const QString& s) {
        if (s != QLatin1String("set names GBK"))
            statements << s;
    }));
}

void TReportFixture::setUpPages()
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
}

void TReportFixture::answerDialogs()
{
    // Every modal dialog ends here instead of running. Any dialog other than the two input queries
    // counts in editorOpened and gets 2. The input queries count in inputOpened and get onInput's
    // result, or 7 when no onInput is set.
    Seams::SetModalHook([this](QDialog* d) {
        if (!qobject_cast<TFmInputQuery*>(d) && !qobject_cast<TFmInputQuery2*>(d)) {
            ++editorOpened;
            return 2;
        }
        ++inputOpened;
        return onInput ? onInput(d) : 7;
    });
}

void TReportFixture::answerMessages()
{
    Seams::SetErrorHook([this](const QString& m) { errors << m; });
    Seams::SetConfirmHook([this](const QString& m) {
        questions << m;
        return answer;
    });
}

void TReportFixture::tearDown()
{
    // The observer captures this, so it is removed before the pages go; statements sent while they
    // are deleted are not recorded.
    SetStatementObserver(nullptr);
    // The toast was created with tabs as its parent, so it is deleted along with the tab control.
    delete tabs;
    tabs = nullptr;
    Seams::ResetAll();
    ResetGateway();
}

void TReportFixture::reset()
{
    // Deleting a page widget removes its tab, so index 0 names the next remaining page until the
    // count reaches zero.
    while (tabs->count())
        delete tabs->widget(0);
    // Runs the work the closing pages queued; anything it sends is cleared just below instead of
    // showing up in the next test's statements.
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

void TReportFixture::signIn(const TDemoUser& u)
{
    UserID = u.id;
    UserName = QString::fromUtf8(u.name);
    UserScope = u.scope;
    DeptID = u.dept;
    // As the sign-in dialog leaves it: the key of the employee's offline copies (derived once
    // while the same employee stays signed in).
    if (!OfflineKeyOf(u.id))
        OfflineSignIn(u.id, EncodePassword(QStringLiteral("123456")));
}

void TReportFixture::query(TMXTJ* page)
{
    // Clearing first leaves only this query's statements, so sent() and exact comparisons see just
    // what the button sent.
    statements.clear();
    page->btnMXQuery->click();
}

QStringList TReportFixture::sent(const QString& start) const
{
    QStringList out;
    // Prefix match ignoring case: sent("select") returns both "SELECT ..." and "select ..."
    // statements, in the order they were sent.
    for (const QString& s : statements)
        if (s.startsWith(start, Qt::CaseInsensitive))
            out << s;
    return out;
}

void TReportFixture::confirmInput(const QStringList& texts)
{
    // texts[0] goes to Edit1, texts[1] to Edit2 and so on, so every box named this way must exist
    // in the dialog. The same texts and the result 6 are given to every input dialog until onInput
    // changes.
    onInput = [texts](QDialog* d) {
        for (int i = 0; i < texts.size(); ++i)
            d->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(i + 1))->setText(texts[i]);
        return 6;
    };
}

void TReportFixture::selectRow(TMXTJ* page, int row)
{
    // The selection spans column 1 to the last column of one row; column 0 is left out.
    page->StringGrid1->SetSelection(TGridRect{1, row, page->StringGrid1->ColCount() - 1, row});
}

int TReportFixture::column(TMXTJ* page, const char* field)
{
    // The position of the field in the current table's final field list, which cell() uses
    // directly as the grid column.
    return page->ListFieldFinally[page->GetCurrTableIndex()]->IndexOf(QLatin1String(field));
}

QString TReportFixture::cell(TMXTJ* page, const char* field, int row)
{
    return page->StringGrid1->Cells(column(page, field), row);
}

QStringList TReportFixture::rowTexts(TMXTJ* page, int row)
{
    QStringList out;
    for (int c = 0; c < page->StringGrid1->ColCount(); ++c)
        out << page->StringGrid1->Cells(c, row);
    return out;
}

QStringList TReportFixture::gridTexts(const TStringGrid* g)
{
    QStringList out;
    for (int r = 0; r < g->RowCount(); ++r)
        for (int c = 0; c < g->ColCount(); ++c)
            out << g->Cells(c, r);
    return out;
}

QString TReportFixture::footer(TMXTJ* page, int col)
{
    // The footer is read as the grid's last row.
    return page->StringGrid1->Cells(col, page->StringGrid1->RowCount() - 1);
}

TQueryFieldMsg* TReportFixture::condition(const QString& caption, const QString& field, const QString& op,
                                          const QString& value, const QString& valueType)
{
    return new TQueryFieldMsg(caption, QString(), field, valueType, QString(), op, QString(), QStringLiteral("and"),
                              value);
}

TQueryFieldMsg* TReportFixture::shopCondition(const QString& shop)
{
    return condition(QStringLiteral("门店"), QStringLiteral("a.FStockID"), QStringLiteral("="), shop);
}

int TReportFixture::conditionOnEveryField(TMXTJ* page)
{
    // Each caption the page may declare has a value here; a caption not listed gets "?". Because
    // the conditions are joined with "or", one matching condition is enough for rows to come back.
    static const QHash<QString, QString> values{
        {QStringLiteral("门店"), QStringLiteral("1001")},  {QStringLiteral("大区"), QStringLiteral("11")},
        {QStringLiteral("小区"), QStringLiteral("101")},   {QStringLiteral("商品编号"), QStringLiteral("1")},
        {QStringLiteral("条码"), QStringLiteral("69")},    {QStringLiteral("商品名称"), QStringLiteral("面")},
        {QStringLiteral("商品状态"), QStringLiteral("1")}, {QStringLiteral("商品小类"), QStringLiteral("101")},
        {QStringLiteral("商品大类"), QStringLiteral("1")}, {QStringLiteral("供应商"), QStringLiteral("2")}};
    TQueryFieldDeclaredList fields;
    // A declaration that cannot build its fields adds nothing, and the function returns 0.
    if (!page->Declaration().BuildFieldDefines(fields))
        return 0;
    for (const TQueryFieldDeclared& d : fields) {
        // A field whose value type, after trimming, is "S" gets "like"; any other gets "=". For
        // example, 商品名称 declared as text becomes like "面".
        const bool text = d.Define.ValueType.trimmed() == QLatin1String("S");
        page->FQueryFieldMsgList.append(
            new TQueryFieldMsg(d.Caption, d.Define, QString(), text ? QStringLiteral("like") : QStringLiteral("="),
                               QString(), QStringLiteral("or"), values.value(d.Caption, QStringLiteral("?"))));
    }
    return int(fields.size());
}

void TReportFixture::checkColumnsDefined(TMXTJ* page, int module, const QString& grid)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL =
        QStringLiteral(
            "select FFieldName, FVisible from ModuleField where FModID=%1 and FGridName='%2' order by FDisplayIndex")
            .arg(module)
            .arg(grid);
    OpenQuery(q.get());
    QStringList visible;
    // Every defined field, visible or not, must be in the current data set, with names compared in
    // lower case; only the visible ones are expected as columns.
    for (; !q->Eof(); q->Next()) {
        const QString name = q->AsString(0).toLower();
        QVERIFY2(page->DataSets[page->GetCurrTableIndex()]->FindField(name) >= 0, qPrintable(name));
        if (q->AsLargeInt(1) != 0)
            visible << name;
    }
    QVERIFY(!visible.isEmpty());
    TStringPointerList* fields = page->ListFieldFinally[page->GetCurrTableIndex()];
    QStringList shown;
    // Entry 0 of the list is left out, and the rest is compared with the visible fields in
    // FDisplayIndex order.
    for (int i = 1; i < fields->Count(); ++i)
        shown << fields->Get(i).toLower();
    QCOMPARE(shown, visible);
}

void TReportFixture::checkRowAndFooterAsRequeried(TMXTJ* page, int row)
{
    // The row and the footer are captured before query() clears statements and requeries. A row
    // changed only on screen would then differ from the requeried one.
    const int footerRow = page->StringGrid1->RowCount() - 1;
    const QStringList edited = rowTexts(page, row);
    const QStringList footerTexts = rowTexts(page, footerRow);
    query(page);
    QCOMPARE(rowTexts(page, row), edited);
    QCOMPARE(rowTexts(page, footerRow), footerTexts);
}

// 0.1234 gives "12.34%".
QString TReportFixture::percent(double v) { return QString::number(v * 100, 'f', 2) + QLatin1Char('%'); }

QStringList TReportFixture::directRow(const QString& sql)
{
    return QueryToText(sql, false).trimmed().split(QLatin1Char('\t'));
}

void TReportFixture::shot(QWidget* w, const QString& name)
{
    // Without LUMO_SHOTS_DIR no picture is taken and the widget is left as it is.
    const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    const bool wasHidden = w->isHidden();
    w->show();
    // The short wait lets the widget lay out and paint before grab(); a widget that was hidden is
    // hidden again afterwards.
    QTest::qWait(30);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (wasHidden)
        w->hide();
}
