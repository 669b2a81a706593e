/*
 * Turns the data rows of a report grid into horizontal bar charts. ChartColumns classifies the
 * grid's columns, and ChartGroupColumn picks the one that names each bar. ChartChoices lists the
 * figures that can be drawn, and ChartFromGrid reads them, keeping the largest groups and
 * optionally folding the rest into 其他. TFmChart draws one TChartData; the caller's Build turns a
 * choice index into data, and it is called again whenever the user picks another entry in the
 * combo.
 */
#include "UChart.h"

#include "DataSet.h"
#include "Grid.h"
#include "PictureButton.h"
#include "Seams.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "UZoomDialog.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QSet>
#include <QStyle>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <numeric>

const QString ChartOtherCategory = QStringLiteral("其他");

// Accepts grid texts such as "1,234.50" or "12.5%": thousands separators and one trailing percent
// sign are dropped. NaN and infinities are rejected, and on failure value is left untouched.
bool ParseChartNumber(const QString& text, double& value)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(','));
    if (s.endsWith(QLatin1Char('%')))
        s.chop(1);
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

namespace {
bool isKeyCaption(const QString& caption)
{
    // A caption ending in one of these suffixes marks a code or number column, which is never
    // offered as a figure to chart.
    for (const char* end : {"编号", "编码", "序号", "单号", "条码"})
        if (caption.trimmed().endsWith(QString::fromUtf8(end)))
            return true;
    return false;
}

bool isAmountCaption(const QString& caption)
{
    return caption.contains(QStringLiteral("金额")) || caption.contains(QStringLiteral("销售额"));
}
}  // namespace

QVector<TChartColumn> ChartColumns(const TStringGrid* Grid, TDataSet* DataSet, TStringPointerList* ColumnFields,
                                   TStringPointerList* FieldDefs, TStringPointerList* Dicts)
{
    QVector<TChartColumn> out;
    if (!Grid || !DataSet || !ColumnFields)
        return out;
    // The loop starts at column 1, so column 0 is never classified. It stops at whichever of the
    // field list or the grid ends first.
    for (int c = 1; c < ColumnFields->Count() && c < Grid->ColCount(); ++c) {
        TChartColumn col;
        col.Col = c;
        col.Field = ColumnFields->Get(c);
        col.Caption = Grid->Cells(c, 0);
        const int field = DataSet->FindField(col.Field);
        bool isFloat = false;
        const bool numeric = field >= 0 && IsNumericFieldType(DataSet->FieldType(field), isFloat);
        col.Dictionary = Dicts && Dicts->IndexOf(col.Field) >= 0;
        // A field ending in "ID" in any case also counts as a key, whatever its type.
        col.Key = col.Field.endsWith(QLatin1String("ID"), Qt::CaseInsensitive) || isKeyCaption(col.Caption);
        // A dictionary column is never a number, even when its field type is numeric: its cells
        // are looked-up names.
        col.Number = numeric && !col.Dictionary;
        const int d = FieldDefs ? FieldDefs->IndexOf(col.Field) : -1;
        // Without a field definition, Percent and Summed keep their defaults. Percent needs a
        // floating field shown as a percent, and a Footer of 1 marks the column as Summed.
        if (const auto* def = d >= 0 ? static_cast<const TFieldData*>(FieldDefs->GetObject(d)) : nullptr) {
            col.Percent = isFloat && def->ShowPercent;
            col.Summed = def->Footer == 1;
        }
        out << col;
    }
    return out;
}

int ChartGroupColumn(const QVector<TChartColumn>& Columns, const QString& Field)
{
    // A named group field that is not among the columns gives -1, with no fallback to another
    // column.
    if (!Field.isEmpty()) {
        for (const TChartColumn& c : Columns)
            if (c.Field.compare(Field, Qt::CaseInsensitive) == 0)
                return c.Col;
        return -1;
    }
    // With no field named, the first dictionary or non-numeric column becomes the group, for
    // example a shop-name column ahead of the figures.
    for (const TChartColumn& c : Columns)
        if (c.Dictionary || !c.Number)
            return c.Col;
    return -1;
}

QVector<TChartChoice> ChartChoices(const QVector<TChartColumn>& Columns, const TChartSpec& Spec, int& Default)
{
    QVector<TChartChoice> out;
    Default = 0;
    auto find = [&](const QString& field) -> const TChartColumn* {
        for (const TChartColumn& c : Columns)
            if (c.Number && c.Field.compare(field, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    };
    // Pairs whose two fields are not both numeric columns are skipped silently, so the result can
    // be empty even when Spec has pairs.
    if (!Spec.Pairs.isEmpty()) {
        for (const auto& pair : Spec.Pairs) {
            const TChartColumn* a = find(pair.first);
            const TChartColumn* b = find(pair.second);
            if (!a || !b)
                continue;
            TChartChoice ch;
            ch.Caption = a->Caption + QStringLiteral(" / ") + b->Caption;
            ch.Columns = {a->Col, b->Col};
            ch.SeriesNames = {a->Caption, b->Caption};
            // A pair is additive only when both columns are summed, so the remainder can be folded
            // into 其他. It shows percent only when both columns are percentages.
            ch.Additive = a->Summed && b->Summed;
            ch.Percent = a->Percent && b->Percent;
            out << ch;
        }
    } else {
        for (const TChartColumn& c : Columns) {
            // Key columns are left out even when numeric, so ID and code columns never become a
            // choice.
            if (!c.Number || c.Key)
                continue;
            TChartChoice ch;
            ch.Caption = c.Caption;
            ch.Columns = {c.Col};
            ch.SeriesNames = {c.Caption};
            ch.Additive = c.Summed;
            ch.Percent = c.Percent;
            out << ch;
        }
    }
    // The first choice with any series caption containing 金额 or 销售额 becomes the default; otherwise
    // the first choice is the default.
    for (int i = 0; i < out.size(); ++i) {
        bool amount = false;
        for (const QString& name : out[i].SeriesNames)
            amount = amount || isAmountCaption(name);
        if (amount) {
            Default = i;
            break;
        }
    }
    return out;
}

TChartData ChartFromGrid(const TStringGrid* Grid, int GroupCol, const TChartChoice& Choice, int TopN)
{
    TChartData data;
    data.SeriesNames = Choice.SeriesNames;
    data.Percent = Choice.Percent;
    const int series = Choice.Columns.size();
    data.Values.resize(series);
    // Values already holds one empty list per series, so callers can index it by series even when
    // nothing is read.
    if (!Grid || GroupCol < 0 || series == 0)
        return data;
    struct Row {
        QString name;
        QVector<double> v;
    };
    QVector<Row> rows;
    QVector<int> decimals(series, 0);  // the most any cell of a series shows
    // Only rows from the first row after the fixed header rows through the last data row are read,
    // so the header and footer rows stay out of the chart.
    const int first = GridFixedRows(Grid);
    const int last = GridLastDataRow(Grid);
    for (int r = first; r <= last; ++r) {
        Row row;
        row.name = Grid->Cells(GroupCol, r).trimmed();
        if (row.name.isEmpty())
            row.name = QStringLiteral("(空)");
        for (int s = 0; s < series; ++s) {
            const QString text = Grid->Cells(Choice.Columns[s], r).trimmed();
            double v = 0;  // an empty cell (no sales, say) is drawn as nothing
            if (ParseChartNumber(text, v)) {
                const int dot = text.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    decimals[s] =
                        qMax(decimals[s], int(text.size() - dot - 1 - (text.endsWith(QLatin1Char('%')) ? 1 : 0)));
            }
            row.v << v;
        }
        rows << row;
    }
    const int total = rows.size();
    // A group's size is its largest value across all series. The stable sort keeps grid order
    // among equal sizes, and the smallest groups past TopN are dropped.
    if (TopN > 0 && total > TopN) {
        auto size = [](const Row& r) { return *std::max_element(r.v.begin(), r.v.end()); };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return size(a) > size(b); });
        QVector<Row> kept = rows.mid(0, TopN);
        if (Choice.Additive) {
            Row other{ChartOtherCategory, QVector<double>(series, 0.0)};
            for (int i = TopN; i < total; ++i)
                for (int s = 0; s < series; ++s)
                    other.v[s] += rows[i].v[s];
            // Shown like the cells it sums, without the binary remainders of the addition.
            for (int s = 0; s < series; ++s) {
                const double scale = std::pow(10.0, decimals[s]);
                // For example, with 2 decimals, 0.1 plus 0.2 sums to 0.30000000000000004;
                // multiplied by 100 and rounded, this gives 0.3.
                other.v[s] = std::round(other.v[s] * scale) / scale;
            }
            // 其他 is the first entry after the kept groups, and ShowData uses OtherIndex to drop it
            // when the box is unticked. The other note is for that case.
            data.OtherIndex = int(kept.size());
            data.NoteWithoutOther = QStringLiteral("共 %1 项，只显示最大的 %2 项。").arg(total).arg(TopN);
            kept << other;
            data.Note = QStringLiteral("共 %1 项，显示最大的 %2 项，其余 %3 项合计为“%4”。")
                            .arg(total)
                            .arg(TopN)
                            .arg(total - TopN)
                            .arg(ChartOtherCategory);
        } else {
            // A non-additive choice cannot be summed, so the remaining groups are dropped without
            // a 其他 entry and OtherIndex stays as initialised.
            data.Note = QStringLiteral("共 %1 项，只显示最大的 %2 项。").arg(total).arg(TopN);
        }
        rows = kept;
    }
    for (const Row& r : rows) {
        data.Categories << r.name;
        for (int s = 0; s < series; ++s)
            data.Values[s] << r.v[s];
    }
    return data;
}

QStringList ChartCategoryLabels(const QStringList& Names, int MaxChars)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& name : Names) {
        QString label = name.simplified();
        // A label that is too long keeps MaxChars - 1 characters plus an ellipsis. For example,
        // with MaxChars 6, "ABCDEFGH" becomes "ABCDE…".
        if (label.size() > MaxChars)
            label = label.left(MaxChars - 1) + QChar(0x2026);
        const QString base = label;
        // Equal labels, including ones made equal by shortening, are numbered from 2: "Shop A",
        // "Shop A", "Shop A" become "Shop A", "Shop A (2)", "Shop A (3)".
        for (int n = 2; seen.contains(label); ++n)
            label = base + QStringLiteral(" (%1)").arg(n);
        seen.insert(label);
        out << label;
    }
    return out;
}

namespace {
QFont chartFont(int px, bool bold = false)
{
    QFont f = PixelFont(QFont(), px, QStringLiteral("Noto Sans CJK SC"));
    f.setBold(bold);
    return f;
}

// There are three series colours. A fourth series reuses the first colour, because the index is
// taken modulo 3.
const QColor kSeriesColors[] = {QColor(0x3C, 0x8D, 0xD8), QColor(0xF0, 0x8C, 0x28), QColor(0x5C, 0xB8, 0x5C)};
}  // namespace

TFmChart::TFmChart(QWidget* parent) : TFormZoom(parent)
{
    setObjectName(QStringLiteral("FmChart"));
    QPalette white = ScaledLayout1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScaledLayout1->setPalette(white);
    ScaledLayout1->setAutoFillBackground(true);

    LabelTitle = new QLabel(ScaledLayout1);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setTextFormat(Qt::PlainText);  // titles and notes name products and shops
    LabelTitle->setGeometry(16, 6, 580, 44);
    LabelTitle->setFont(chartFont(22, true));

    LabelSeries = new QLabel(QStringLiteral("数值"), ScaledLayout1);
    LabelSeries->setObjectName(QStringLiteral("LabelSeries"));
    LabelSeries->setGeometry(770, 6, 56, 44);
    LabelSeries->setFont(chartFont(18));
    LabelSeries->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbChartSeries = new QComboBox(ScaledLayout1);
    cbChartSeries->setObjectName(QStringLiteral("cbChartSeries"));
    cbChartSeries->setGeometry(836, 8, 300, 40);
    cbChartSeries->setFont(chartFont(18));

    // The box starts ticked and hidden, and ShowData shows it only when the data has a 其他 entry.
    // Toggling it redraws the last whole data from FData without calling Build again.
    cbOther = new QCheckBox(QStringLiteral("含“%1”").arg(ChartOtherCategory), ScaledLayout1);
    cbOther->setObjectName(QStringLiteral("cbOther"));
    cbOther->setGeometry(606, 6, 150, 44);
    cbOther->setFont(chartFont(18));
    cbOther->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 26px; height: 26px; }"));
    cbOther->setChecked(true);
    cbOther->hide();
    connect(cbOther, &QCheckBox::toggled, this, [this] { Seams::Guard([&] { ShowData(FData); }); });

    btnChartClose = new TPictureButton(QStringLiteral("关闭"), ScaledLayout1);
    btnChartClose->setObjectName(QStringLiteral("btnChartClose"));
    btnChartClose->setGeometry(1160, 4, 104, 46);
    btnChartClose->setFont(chartFont(18));
    btnChartClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    SetColorButtonStyle(btnChartClose);
    connect(btnChartClose, &QPushButton::clicked, this, [this] { CloseModal(this, 2); });

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(chartFont(18, true));
    chart->legend()->setFont(chartFont(16));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    ChartView1 = new QChartView(chart, ScaledLayout1);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setRenderHint(QPainter::Antialiasing);
    ChartView1->setFrameShape(QFrame::NoFrame);
    ChartView1->setBackgroundBrush(Qt::white);
    ChartView1->setGeometry(0, 54, DesignWidth, DesignHeight - 54 - 34);

    LabelNote = new QLabel(ScaledLayout1);
    LabelNote->setObjectName(QStringLiteral("LabelNote"));
    LabelNote->setTextFormat(Qt::PlainText);
    LabelNote->setGeometry(16, DesignHeight - 34, DesignWidth - 32, 30);
    LabelNote->setFont(chartFont(16));
    LabelNote->setStyleSheet(QStringLiteral("color: #555555"));

    // Nothing is drawn while FBuild is empty. SetChoices relies on this when it clears and refills
    // the combo, which fires this signal.
    connect(cbChartSeries, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && FBuild)
            Seams::Guard([&] { ShowData(FBuild(i)); });
    });
}

TFmChart::~TFmChart() = default;

QChart* TFmChart::Chart() const { return ChartView1->chart(); }

void TFmChart::SetChoices(const QVector<TChartChoice>& Choices, int Current, std::function<TChartData(int)> Build)
{
    // The old builder is dropped first, so that clearing and adding items do not build data for
    // choices that are being replaced.
    FBuild = nullptr;
    cbChartSeries->clear();
    for (const TChartChoice& c : Choices)
        cbChartSeries->addItem(c.Caption);
    // Nothing to pick from with a single entry.
    cbChartSeries->setVisible(Choices.size() > 1);
    LabelSeries->setVisible(Choices.size() > 1);
    FBuild = std::move(Build);
    if (Choices.isEmpty())
        return;
    Current = qBound(0, Current, int(Choices.size()) - 1);
    // When the combo already rests on Current, no change signal will fire, so the data is drawn
    // here directly.
    if (cbChartSeries->currentIndex() == Current)
        ShowData(FBuild(Current));
    else
        cbChartSeries->setCurrentIndex(Current);  // draws through the change handler
}

void TFmChart::ShowData(const TChartData& Whole)
{
    // The whole data is kept, not the filtered copy, so ticking the 其他 box again can bring that
    // entry back.
    FData = Whole;
    cbOther->setVisible(Whole.OtherIndex >= 0);
    TChartData Data = Whole;
    if (Whole.OtherIndex >= 0 && Whole.OtherIndex < Whole.Categories.size() && !cbOther->isChecked()) {
        Data.Categories.removeAt(Whole.OtherIndex);
        for (QVector<double>& v : Data.Values)
            if (Whole.OtherIndex < v.size())
                v.removeAt(Whole.OtherIndex);
        Data.Note = Whole.NoteWithoutOther;
        Data.OtherIndex = -1;
    }
    QChart* chart = Chart();
    chart->removeAllSeries();
    // The chart gives up ownership of removed axes, so each is deleted here before new ones are
    // made for this data.
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a), delete a;
    LabelTitle->setText(Data.Title);
    LabelNote->setText(Data.Note);

    // A horizontal bar chart: category names read across, the first group at the top.
    const QStringList labels = ChartCategoryLabels(Data.Categories, Data.LabelChars);
    // The chart draws axis and legend texts as HTML: names go in escaped, so they read as typed.
    QStringList reversed;
    // Labels and values are both taken in reverse order, so each bar stays paired with its own
    // name.
    for (auto it = labels.crbegin(); it != labels.crend(); ++it)
        reversed << it->toHtmlEscaped();
    auto* series = new QHorizontalBarSeries;
    double lo = 0, hi = 0;
    // Value labels no taller than their bars, so that neighbours do not run into each other.
    const int bars = qMax(1, int(Data.Categories.size() * Data.Values.size()));
    // The size comes from the total bar count. For example, 10 groups in 2 series make 20 bars:
    // 520 / 20 × 0.9 = 23.4, capped at 13. At 40 bars the size is 11.7, giving 11.
    const int labelPx = qBound(10, int(520.0 / bars * 0.9), 13);
    for (int s = 0; s < Data.Values.size(); ++s) {
        auto* set = new QBarSet(s < Data.SeriesNames.size() ? Data.SeriesNames[s].toHtmlEscaped() : QString());
        for (auto it = Data.Values[s].crbegin(); it != Data.Values[s].crend(); ++it) {
            *set << *it;
            // Both bounds start at 0, so the value axis always includes zero.
            lo = qMin(lo, *it);
            hi = qMax(hi, *it);
        }
        set->setColor(kSeriesColors[s % 3]);
        set->setBorderColor(kSeriesColors[s % 3].darker(120));
        set->setLabelFont(chartFont(labelPx));
        set->setLabelColor(QColor(0x20, 0x20, 0x20));
        series->append(set);
    }
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(Data.Percent ? QStringLiteral("@value%") : QStringLiteral("@value"));
    series->setLabelsPrecision(15);  // the figures as the grid rounded them, not in significant digits
    series->setBarWidth(Data.Values.size() > 1 ? 0.9 : 0.6);
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    categories->append(reversed);
    categories->setLabelsFont(chartFont(Data.Categories.size() > 14 ? 13 : 15));
    categories->setTruncateLabels(false);  // shortened already, to a length that still reads
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);

    auto* values = new QValueAxis;
    // Room beyond the longest bars for their labels.
    const double span = qMax(hi - lo, 1e-9);
    // For example, values up to 50 with none below zero give a span of 50 and a range of 0 to 59.
    // A negative lowest value gets the same 18% margin on the left.
    values->setRange(lo < 0 ? lo - span * 0.18 : 0, hi > 0 ? hi + span * 0.18 : 0);
    // Because both bounds start at 0, equal bounds mean every value is zero. The fixed range of 0
    // to 1 avoids an empty axis.
    if (hi == lo)
        values->setRange(0, 1);
    values->setLabelFormat(Data.Percent ? QStringLiteral("%.0f%%") : QStringLiteral("%.0f"));
    values->setLabelsFont(chartFont(13));
    values->setTickCount(7);
    values->applyNiceNumbers();  // round steps; the range only grows
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);

    // The legend appears only when there are two or more series; a single series is already named
    // in the combo.
    chart->legend()->setVisible(Data.Values.size() > 1);
    chart->setTitle(QString());
}

void ShowChart(const QVector<TChartChoice>& Choices, int Current, const std::function<TChartData(int)>& Build)
{
    TZoomDialog dialog(QStringLiteral("图表"), QSize(TFormZoom::DesignWidth, TFormZoom::DesignHeight), DialogParent());
    // The form is parented to the dialog on the stack, so it goes with the dialog when this
    // function returns.
    auto* form = new TFmChart(&dialog);
    dialog.SetForm(form);
    form->SetChoices(Choices, Current, Build);
    Seams::ExecModal(&dialog);
}
