// Charts of the summary views and of yesterday's sales, offscreen against the demo database:
// the bars hold the grid's groups and figures as shown, the plan page draws planned against
// sold, the main window's chart agrees with its figures, and the window renders.
#include "Memo.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoodsTJ.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "UChart.h"
#include "UMain.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>

namespace {
bool near(double a, double b) { return std::fabs(a - b) < 0.005; }

// The chart window a button opened, caught at the modal seam, with a picture of it.
struct TCaught {
    int opened = 0;
    TChartData data;
    QVector<TChartData> picks;  // the data of every picker entry, in order
    QStringList choices;
    int current = -1;
    QVector<QVector<double>> drawn;  // the bar sets' values as the chart holds them, top first
    QImage image;
};

void catchChart(TCaught& c, const QString& shotName)
{
    Seams::SetModalHook([&c, shotName](QDialog* d) {
        auto* form = d->findChild<TFmChart*>();
        if (!form)
            return 2;
        ++c.opened;
        c.data = form->Data();
        c.current = form->cbChartSeries->currentIndex();
        for (int i = 0; i < form->cbChartSeries->count(); ++i)
            c.choices << form->cbChartSeries->itemText(i);
        const auto series = form->Chart()->series();
        if (series.size() == 1)
            if (auto* bars = qobject_cast<QHorizontalBarSeries*>(series.first()))
                for (QBarSet* set : bars->barSets()) {
                    QVector<double> v;
                    for (int i = set->count() - 1; i >= 0; --i)
                        v << set->at(i);
                    c.drawn << v;
                }
        // The window at the design size, as on the 1280 x 742 surface.
        d->resize(TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        d->show();
        QTest::qWait(50);
        c.image = d->grab().toImage();
        const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (!dir.isEmpty())
            c.image.save(dir + QStringLiteral("/chart-") + shotName + QStringLiteral(".png"));
        for (int i = 0; i < form->cbChartSeries->count(); ++i) {
            form->cbChartSeries->setCurrentIndex(i);
            c.picks << form->Data();
            // A percentage too, for a person to look at.
            if (!dir.isEmpty() && form->Data().Percent) {
                QTest::qWait(50);
                d->grab().save(dir + QStringLiteral("/chart-") + shotName + QStringLiteral("-rate.png"));
            }
        }
        d->hide();
        return 2;
    });
}

// A picture with bars: enough pixels of the first series' colour and more than a few colours.
void checkRendered(const QImage& image)
{
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(TFormZoom::DesignWidth, TFormZoom::DesignHeight));
    int bar = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            colours.insert(p);
            if (p == QColor(0x3C, 0x8D, 0xD8).rgb())
                ++bar;
        }
    QVERIFY2(bar > 500, qPrintable(QString::number(bar)));
    QVERIFY(colours.size() > 20);
}
}  // namespace

class TestChart : public QObject {
    Q_OBJECT
    TReportFixture f;

    // The grid column whose header reads caption.
    static int columnOf(TMXTJ* p, const QString& caption)
    {
        for (int c = 1; c < p->StringGrid1->ColCount(); ++c)
            if (p->StringGrid1->Cells(c, 0) == caption)
                return c;
        return -1;
    }

    // The chart's bars against the grid's rows: the same groups with the same figures, or the
    // largest ones and the rest summed into "其他".
    static void compareWithGrid(TMXTJ* p, const TChartData& d, const QString& group, const QStringList& captions,
                                bool additive)
    {
        const TStringGrid* g = p->StringGrid1;
        const int gc = columnOf(p, group);
        QVERIFY(gc > 0);
        QCOMPARE(d.SeriesNames, captions);
        QCOMPARE(d.Values.size(), captions.size());
        const int rows = g->DataRowCount();
        QVector<int> vc;
        for (const QString& c : captions) {
            vc << columnOf(p, c);
            QVERIFY2(vc.last() > 0, qPrintable(c));
        }
        auto value = [&](int s, int r) {
            double v = 0;
            ParseChartNumber(g->Cells(vc[s], r), v);
            return v;
        };
        if (rows <= ChartTopN) {
            QVERIFY(d.Note.isEmpty());
            QCOMPARE(d.Categories.size(), rows);
            for (int r = 0; r < rows; ++r) {
                QCOMPARE(d.Categories[r], g->Cells(gc, r + 1).trimmed());
                for (int s = 0; s < captions.size(); ++s)
                    QVERIFY2(
                        near(d.Values[s][r], value(s, r + 1)),
                        qPrintable(QStringLiteral("%1 %2 %3").arg(r).arg(d.Values[s][r]).arg(g->Cells(vc[s], r + 1))));
            }
            return;
        }
        QCOMPARE(d.Categories.size(), ChartTopN + (additive ? 1 : 0));
        QVERIFY(!d.Note.isEmpty());
        // Each kept group with its own figures, no left-out group larger than the smallest kept.
        // Equal names (two products of one name) are told apart by their figures.
        QMultiHash<QString, int> rowsOf;
        for (int r = 1; r <= rows; ++r)
            rowsOf.insert(g->Cells(gc, r).trimmed(), r);
        double smallest = INFINITY;
        QSet<int> kept;
        for (int i = 0; i < ChartTopN; ++i) {
            int r = -1;
            for (int candidate : rowsOf.values(d.Categories[i])) {
                bool same = !kept.contains(candidate);
                for (int s = 0; s < captions.size(); ++s)
                    same = same && near(d.Values[s][i], value(s, candidate));
                if (same)
                    r = candidate;
            }
            QVERIFY2(r > 0, qPrintable(d.Categories[i]));
            kept.insert(r);
            double big = -INFINITY;
            for (int s = 0; s < captions.size(); ++s)
                big = qMax(big, value(s, r));
            smallest = qMin(smallest, big);
        }
        for (int s = 0; s < captions.size(); ++s) {
            double rest = 0;
            for (int r = 1; r <= rows; ++r) {
                if (kept.contains(r))
                    continue;
                rest += value(s, r);
                QVERIFY(value(s, r) <= smallest + 1e-9 || captions.size() > 1);
            }
            if (additive) {
                QCOMPARE(d.Categories.last(), ChartOtherCategory);
                QVERIFY(std::fabs(d.Values[s].last() - rest) < 0.01);
            }
        }
    }

    // Whether the footer adds up every one of the named columns.
    static bool summed(TMXTJ* p, const QStringList& captions)
    {
        TStringPointerList* defs = p->ListFieldDefine[p->GetCurrTableIndex()];
        for (const QString& caption : captions) {
            bool found = false;
            for (int i = 0; i < defs->Count(); ++i) {
                const auto* def = static_cast<const TFieldData*>(defs->GetObject(i));
                if (def->Visible && def->Caption() == caption) {
                    found = true;
                    if (def->Footer != 1)
                        return false;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { f.setUp(); }
    void cleanupTestCase() { f.tearDown(); }
    void init() { f.reset(); }

    void parsesShownFigures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1234.5" << true << 1234.5;
        QTest::newRow("thousands") << "1,234,567.25" << true << 1234567.25;
        QTest::newRow("negative") << "-3.10" << true << -3.1;
        QTest::newRow("percent") << "12.50%" << true << 12.5;
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("name") << "12.旗舰店" << false << 0.0;
        QTest::newRow("not finite") << "inf" << false << 0.0;
    }
    void parsesShownFigures()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double v = -99;
        QCOMPARE(ParseChartNumber(text, v), ok);
        QCOMPARE(v, ok ? value : -99.0);
    }

    // A long list keeps its largest groups; the rest is summed only for figures that add up.
    void longListsKeepTheLargest_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("additive");
        QTest::addColumn<double>("unit");
        // Binary fractions add up exactly; many amounts with cents leave remainders in the sum.
        QTest::addColumn<double>("cents");
        QTest::newRow("fits") << ChartTopN << true << 1.0 << 0.25;
        QTest::newRow("additive") << ChartTopN + 15 << true << 1.0 << 0.25;
        QTest::newRow("additive, many with cents") << ChartTopN + 500 << true << 1000.0 << 0.07;
        QTest::newRow("not additive") << ChartTopN + 15 << false << 1.0 << 0.25;
    }
    void longListsKeepTheLargest()
    {
        QFETCH(int, rows);
        QFETCH(bool, additive);
        QFETCH(double, unit);
        QFETCH(double, cents);
        TStringGrid g;
        g.SetFixedRows(1);
        g.SetFooterRows(1);
        g.SetColCount(3);
        SetGridDataRowCount(&g, rows);
        double all = 0;
        for (int r = 1; r <= rows; ++r) {
            // Values go up and down so the largest are not the first rows.
            const double v = (r * 37) % 101 * unit + cents;
            all += v;
            g.SetCells(1, r, QStringLiteral("组%1").arg(r));
            g.SetCells(2, r, QString::number(v, 'f', 2));
        }
        g.SetCells(2, rows + 1, QString::number(all, 'f', 2));  // the footer is no group
        TChartChoice choice{QStringLiteral("金额"), {2}, {QStringLiteral("金额")}, additive, false};
        const TChartData d = ChartFromGrid(&g, 1, choice);
        QCOMPARE(d.Values.size(), 1);
        QCOMPARE(d.Values[0].size(), d.Categories.size());
        if (rows <= ChartTopN) {
            QCOMPARE(d.Categories.size(), rows);
            QCOMPARE(d.Categories.first(), QStringLiteral("组1"));
            QVERIFY(d.Note.isEmpty());
            return;
        }
        QCOMPARE(d.Categories.size(), ChartTopN + (additive ? 1 : 0));
        QVERIFY(std::is_sorted(d.Values[0].begin(), d.Values[0].begin() + ChartTopN, std::greater<double>()));
        double shown = 0;
        for (double v : d.Values[0])
            shown += v;
        if (additive) {
            QCOMPARE(d.Categories.last(), ChartOtherCategory);
            QCOMPARE(d.OtherIndex, ChartTopN);
            QVERIFY(near(shown, all));
            // "其他" reads like the cells it sums: two decimals, as the bar's label shows it.
            const QString other = QString::number(d.Values[0].last(), 'g', 15);
            QVERIFY2(other.section(QLatin1Char('.'), 1).size() <= 2, qPrintable(other));
        } else {
            QVERIFY(!d.Categories.contains(ChartOtherCategory));
            QCOMPARE(d.OtherIndex, -1);
            QVERIFY(shown < all);
        }
    }

    // Names from the database are drawn as text: the axis and legend take markup, so they get it
    // escaped; the title label is plain text. Drawn markup with an image source would hang.
    void hostileNamesDrawnAsText()
    {
        const QStringList names{QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("<b>x</b>"),
                                QStringLiteral("a & b")};
        TChartData d;
        d.Title = names[0];
        d.Categories = names;
        d.SeriesNames = QStringList{names[1]};
        d.Values = {{3, 2, 1}};
        TFmChart form;
        form.ShowData(d);
        QCOMPARE(form.LabelTitle->textFormat(), Qt::PlainText);
        QCOMPARE(form.LabelTitle->text(), names[0]);
        const auto axes = form.Chart()->axes(Qt::Vertical);
        auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
        QVERIFY(axis);
        QStringList escaped;
        for (const QString& label : ChartCategoryLabels(names))
            escaped.prepend(label.toHtmlEscaped());  // drawn from the bottom up
        QCOMPARE(axis->categories(), escaped);
        const auto series = form.Chart()->series();
        QVERIFY(!series.isEmpty());
        auto* bars = qobject_cast<QAbstractBarSeries*>(series.first());
        QVERIFY(bars && !bars->barSets().isEmpty());
        QCOMPARE(bars->barSets().first()->label(), names[1].toHtmlEscaped());
        form.resize(800, 600);
        QVERIFY(!form.grab().isNull());
    }

    void otherCanBeLeftOut()
    {
        TChartData d;
        d.Categories = QStringList{QStringLiteral("甲"), QStringLiteral("乙"), ChartOtherCategory};
        d.SeriesNames = QStringList{QStringLiteral("金额")};
        d.Values = {{30, 20, 900}};
        d.Note = QStringLiteral("共 5 项，显示最大的 2 项，其余 3 项合计为“其他”。");
        d.OtherIndex = 2;
        d.NoteWithoutOther = QStringLiteral("共 5 项，只显示最大的 2 项。");
        TFmChart form;
        form.ShowData(d);
        auto drawn = [&] {
            QStringList out;
            const auto axes = form.Chart()->axes(Qt::Vertical);
            if (auto* c = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first()))
                out = c->categories();
            return out;
        };
        QVERIFY(!form.cbOther->isHidden());
        QCOMPARE(form.cbOther->text(), QStringLiteral("含“其他”"));
        QVERIFY(form.cbOther->isChecked());
        QCOMPARE(drawn(), (QStringList{ChartOtherCategory, QStringLiteral("乙"), QStringLiteral("甲")}));

        form.cbOther->setChecked(false);
        QCOMPARE(drawn(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
        QCOMPARE(form.LabelNote->text(), d.NoteWithoutOther);
        QCOMPARE(form.Data().Categories, d.Categories);  // only the drawing leaves it out

        form.cbOther->setChecked(true);
        QCOMPARE(drawn().size(), 3);
        QCOMPARE(form.LabelNote->text(), d.Note);

        // Nothing summed, nothing to leave out.
        d.OtherIndex = -1;
        form.ShowData(d);
        QVERIFY(form.cbOther->isHidden());
    }

    void labelsShortAndDistinct()
    {
        const QString longName = QStringLiteral("康师傅红烧牛肉面五连包特惠装加量不加价");
        const QStringList labels =
            ChartCategoryLabels({longName, longName + QStringLiteral("X"), QStringLiteral("面"), QStringLiteral("面")});
        QCOMPARE(labels.size(), 4);
        QVERIFY(labels[0].size() <= 14 && labels[0].endsWith(QChar(0x2026)));
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), 4);
        QCOMPARE(labels[2], QStringLiteral("面"));
    }

    // Each summary view: the button shows once it has rows, and its chart holds the grid's
    // groups with the default figure; the picker offers the view's figures.
    void summaryViewCharts_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<QString>("shot");
        const QStringList amount{QStringLiteral("销售金额")};
        QTest::newRow("48 big types") << 48 << 2 << -1 << "商品大类" << amount << "48-bigtypes";
        QTest::newRow("48 shops") << 48 << 3 << -1 << "门店" << amount << "48-shops";
        QTest::newRow("71 products") << 71 << 0 << -1 << "商品名称" << amount << "71-products";
        const QStringList money{QStringLiteral("计划金额"), QStringLiteral("实际销售额")};
        QTest::newRow("180 small types") << 180 << 0 << -7 << "商品小类" << money << "180-types";
        QTest::newRow("180 big types") << 180 << 1 << -7 << "商品大类" << money << "180-bigtypes";
        QTest::newRow("180 shops") << 180 << 2 << -7 << "门店" << money << "180-shops";
    }
    void summaryViewCharts()
    {
        QFETCH(int, module);
        QFETCH(int, view);
        QFETCH(int, firstDay);
        QFETCH(QString, group);
        QFETCH(QStringList, series);
        QFETCH(QString, shot);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        QVERIFY(p->btnChart);
        QCOMPARE(p->btnChart->geometry(), QRect(980, 1, 90, 42));
        QCOMPARE(p->btnChart->text(), QStringLiteral("图表"));
        QVERIFY(p->btnChart->isHidden());  // nothing to draw yet
        if (p->RadioButtons[view])
            p->RadioButtons[view]->setChecked(true);
        p->dtpMXStartDate->setDate(QDate::fromString(ServerDay(firstDay), Qt::ISODate));
        p->dtpMXEndDate->setDate(QDate::fromString(ServerDay(-1), Qt::ISODate));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        QVERIFY(!p->btnChart->isHidden());

        TCaught c;
        catchChart(c, shot);
        p->btnChart->click();
        QCOMPARE(c.opened, 1);
        QVERIFY2(c.data.Title.contains(series.join(QStringLiteral(" / "))), qPrintable(c.data.Title));
        compareWithGrid(p, c.data, group, series, true);
        // The chart draws those figures, first group at the top.
        QCOMPARE(c.drawn, c.data.Values);
        checkRendered(c.image);

        // Every entry of the picker draws its own columns, none a key column.
        QCOMPARE(c.picks.size(), c.choices.size());
        QCOMPARE(c.choices.value(c.current), series.join(QStringLiteral(" / ")));
        for (int i = 0; i < c.choices.size(); ++i) {
            QVERIFY2(!c.choices[i].contains(QStringLiteral("编号")) && !c.choices[i].contains(QStringLiteral("编码")),
                     qPrintable(c.choices[i]));
            const QStringList names = c.picks[i].SeriesNames;
            QCOMPARE(names.join(QStringLiteral(" / ")), c.choices[i]);
            QCOMPARE(c.picks[i].Percent, c.choices[i].endsWith(QStringLiteral("率")));
            compareWithGrid(p, c.picks[i], group, names, summed(p, names));
        }
        if (module == 180) {
            // Planned against sold, as quantities too.
            QCOMPARE(c.choices,
                     (QStringList{QStringLiteral("计划销量 / 实际销量"), QStringLiteral("计划金额 / 实际销售额")}));
        } else {
            QVERIFY(c.choices.contains(QStringLiteral("利润率")));
            QVERIFY(c.choices.size() >= 4);
        }
    }

    // Lists that are not groups have no chart: the button hides for them, and a page of detail
    // rows only has none at all.
    void detailViewsHaveNoChart()
    {
        auto* mx = f.open<TShopSalesMX>(48);
        QVERIFY(mx && mx->btnChart);
        mx->dtpMXStartDate->setDate(QDate::fromString(ServerDay(-1), Qt::ISODate));
        mx->dtpMXEndDate->setDate(QDate::fromString(ServerDay(-1), Qt::ISODate));
        f.query(mx);
        QVERIFY(mx->StringGrid1->DataRowCount() > 0);
        QVERIFY(!mx->btnChart->isHidden());
        // Another view picked: the chart still follows the rows on screen until the next query.
        mx->RadioButtons[0]->setChecked(true);
        QVERIFY(!mx->btnChart->isHidden());
        f.query(mx);
        QVERIFY(mx->StringGrid1->DataRowCount() > 0);
        QVERIFY(mx->btnChart->isHidden());
        TCaught c;
        catchChart(c, QString());
        mx->btnChart_Click(nullptr);
        QCOMPARE(c.opened, 0);

        for (int module : {1, 101, 179}) {
            TMXTJ* p = f.open<TMXTJ>(module);
            QVERIFY(p);
            QVERIFY2(!p->btnChart && !p->TabPage()->findChild<QWidget*>(QStringLiteral("btnChart")),
                     qPrintable(QString::number(module)));
        }
    }

    // Yesterday's sales on the main window: the chart's three amounts are the figure and the
    // two ratios the memo shows.
    void yesterdayChart()
    {
        TReportFixture::signIn(kHeadOffice);
        TFmMain w;
        w.bLogined = true;
        w.show();
        // The welcome page as before, and the rights leave the button alone.
        QVERIFY(w.btnYesterdayChart->isHidden() && !w.btnYesterdayChart->isEnabled());
        w.SetRights();
        QVERIFY(w.btnYesterdayChart->isHidden() && !w.btnYesterdayChart->isEnabled());
        w.btnYesterday->setEnabled(true);
        QTest::mouseClick(w.btnYesterday, Qt::LeftButton);
        QVERIFY(!w.btnYesterdayChart->isHidden() && w.btnYesterdayChart->isEnabled());
        QVERIFY(!w.btnYesterdayChart->geometry().intersects(w.MemoYesterday->geometry()));
        QVERIFY(w.LabelYesterday->geometry().contains(w.btnYesterdayChart->geometry().center()));
        ReportShot(&w, QStringLiteral("chart-main"));

        // The memo: "name:value" pairs separated by blanks.
        QHash<QString, QString> shown;
        const QRegularExpression pair(QStringLiteral("(\\S+?):(\\S*)"));
        for (auto m = pair.globalMatch(w.MemoYesterday->toPlainText().mid(2)); m.hasNext();) {
            const auto one = m.next();
            shown.insert(one.captured(1), one.captured(2));
        }
        double amount = 0, yearRatio = 0, monthRatio = 0;
        QVERIFY(ParseChartNumber(shown.value(QStringLiteral("销售金额")), amount));
        QVERIFY(ParseChartNumber(shown.value(QStringLiteral("售额去年同比")), yearRatio));
        QVERIFY(ParseChartNumber(shown.value(QStringLiteral("上月环比")), monthRatio));

        TCaught c;
        catchChart(c, QStringLiteral("yesterday"));
        w.btnYesterdayChart->click();
        QCOMPARE(c.opened, 1);
        QCOMPARE(c.data.Categories.size(), 3);
        QVERIFY(c.data.Categories[0].startsWith(QStringLiteral("昨天")));
        QVERIFY(c.data.Categories[1].startsWith(QStringLiteral("去年同期")));
        QVERIFY(c.data.Categories[2].startsWith(QStringLiteral("上月同期")));
        const QVector<double>& v = c.data.Values.value(0);
        QCOMPARE(v.size(), 3);
        QVERIFY(near(v[0], amount));
        QVERIFY2(std::fabs(v[0] / v[1] * 100 - yearRatio) < 0.006, qPrintable(QString::number(v[0] / v[1] * 100)));
        QVERIFY2(std::fabs(v[0] / v[2] * 100 - monthRatio) < 0.006, qPrintable(QString::number(v[0] / v[2] * 100)));
        QVERIFY(c.data.Categories[1].contains(shown.value(QStringLiteral("售额去年同比"))));
        QVERIFY(c.data.Categories[2].contains(shown.value(QStringLiteral("上月环比"))));
        QCOMPARE(c.drawn, c.data.Values);
        checkRendered(c.image);
    }

private:
    static void ReportShot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
