// Export of report grids, offscreen: CSV and XLSX files read back (byte order mark, quoting, line
// ends, header block, captions, rows and footer as the grid shows them; numbers as numbers with
// their column's format, text as shared strings), a view that sorts or filters is followed, a
// cancelled export or an unwritable folder leaves no file, and on the demo database the page's
// button writes what its query showed with the query's dates, conditions and time.
#include "ReportFixture.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "TestSupport.h"
#include "UExport.h"
#include "UInputQuery.h"
#include "Zip.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QXmlStreamReader>
#include <cmath>
#include <sys/stat.h>

namespace {

// ---- reading a CSV file back (RFC 4180)

struct TCsv {
    bool bom = false;
    bool crlfOnly = true;  // every record ends with CR LF, no bare CR or LF outside quotes
    QList<QStringList> records;
};

// Reads a CSV file back in one pass over the UTF-8 text, a small state machine over quotes, commas
// and CR LF. A file that cannot be opened gives an empty result with `crlfOnly` still true, so
// callers must check record counts and not rely on the flags alone.
TCsv readCsv(const QString& path)
{
    TCsv out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray bytes = f.readAll();
    // The three bytes are the UTF-8 encoding of the byte order mark; they are dropped before
    // decoding so the first field does not start with it.
    out.bom = bytes.startsWith("\xEF\xBB\xBF");
    if (out.bom)
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QStringList record;
    QString field;
    // `inQuotes` says the parser is inside a quoted field. `quoted` says the current field began
    // with a quote, so a quote after the closing one is kept as text instead of reopening the
    // field.
    bool quoted = false, inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (inQuotes) {
            // Inside quotes, a doubled quote stands for one quote character. For example `"说
            // ""好"""` reads back as `说 "好"`.
            if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += ch, ++i;
            else if (ch == QLatin1Char('"'))
                inQuotes = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !quoted) {
            // A quote opens a quoted field only at the very start of the field. In `a"b` the quote
            // stays part of the text.
            inQuotes = quoted = true;
        } else if (ch == QLatin1Char(',')) {
            // Only a comma outside quotes ends a field; a comma inside quotes was already taken as
            // text by the first branch.
            record << field;
            field.clear();
            quoted = false;
        } else if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            // Only CR followed by LF ends a record. The last field is pushed even when empty, so
            // `4,'=1+2,,` ends with empty fields.
            record << field;
            out.records << record;
            record.clear();
            field.clear();
            quoted = false;
            // Skips the LF of the pair, so it is not read again as a bare line end.
            ++i;
        } else {
            // A lone CR or LF outside quotes is kept in the field but clears `crlfOnly`. Line
            // breaks inside quotes, as in `"两行\r\n文字"`, are field text and leave the flag alone.
            if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                out.crlfOnly = false;
            field += ch;
        }
    }
    // Text after the last CR LF is never added to `records`; it only clears the flag. A file whose
    // last record lacks its line end therefore reads back one record short.
    if (!field.isEmpty() || !record.isEmpty())
        out.crlfOnly = false;  // a last record without its line end
    return out;
}

// ---- reading an XLSX file back: its sheet, shared strings and number formats

struct TSheetCell {
    QString type;  // the t attribute: "s" shared string, empty a number
    // The text of the cell's `<v>` element. For a shared string this is the index into `shared`.
    QString value;
    // The `s` attribute, an index into `xfFormats`. It is 0 when the attribute is absent, since an
    // empty attribute converts to 0.
    int style = 0;
};

// Holds what `readXlsx` gathered from the first worksheet, the shared strings and the styles. All
// row and column arguments of its methods are zero-based.
struct TXlsx {
    // Set only after the file was read and unzipped. When false, every other member is empty.
    bool opened = false;
    // Cells keyed by their A1 reference, such as "C6".
    QHash<QString, TSheetCell> cells;
    QStringList shared;
    QStringList xfFormats;  // the number format code of every cell style
    // Paths of every file in the package, relative to its root, so a check can ask for a part such
    // as `xl/sharedStrings.xml`.
    QStringList entries;

    // Builds the A1 reference with bijective base-26 column letters. Column 0 gives c=1, so "A".
    // Column 26 gives c=27: first 'A' for (27-1)%26=0, then c=(27-1)/26=1 gives another 'A', so
    // "AA". Row 5, column 2 becomes "C6".
    const TSheetCell* at(int row, int col) const
    {
        QString ref;
        for (int c = col + 1; c > 0; c = (c - 1) / 26)
            ref.prepend(QChar('A' + (c - 1) % 26));
        auto it = cells.find(ref + QString::number(row + 1));
        // The returned pointer points into `cells`, so it stays valid only while the hash is not
        // changed.
        return it == cells.end() ? nullptr : &*it;
    }
    // A cell as text: the shared string, the number's text, empty when absent.
    QString text(int row, int col) const
    {
        const TSheetCell* c = at(row, col);
        if (!c)
            return QString();
        // `QStringList::value` gives an empty string for an index outside the list, so a bad
        // shared index reads as empty text.
        return c->type == QLatin1String("s") ? shared.value(c->value.toInt()) : c->value;
    }
    bool isNumber(int row, int col) const
    {
        const TSheetCell* c = at(row, col);
        // A cell without a `t` attribute, or with `t="n"`, counts as a number. An absent cell
        // counts as not a number.
        return c && (c->type.isEmpty() || c->type == QLatin1String("n"));
    }
    QString format(int row, int col) const
    {
        const TSheetCell* c = at(row, col);
        // The format code of the cell's style. A style index beyond `xfFormats` gives an empty
        // string.
        return c ? xfFormats.value(c->style) : QString();
    }
};

// Maps the built-in number format ids of the spreadsheet format that the checks expect to their
// codes. Any other id comes back as "builtin N", which no expected format code equals.
QString builtinFormat(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    default:
        return QStringLiteral("builtin %1").arg(id);
    }
}

// Unzips the file into a temporary directory, then reads the first sheet, the shared strings and
// the styles with stream readers. If the file cannot be opened or unzipped, the result is returned
// with `opened` false and nothing filled.
TXlsx readXlsx(const QString& path)
{
    TXlsx out;
    QFile f(path);
    // `QTemporaryDir` removes its directory when destroyed, so everything needed is copied into
    // `out` before the function returns.
    QTemporaryDir dir;
    if (!f.open(QIODevice::ReadOnly) || !UnzipStream(f.readAll(), dir.path()))
        return out;
    // A missing part reads as empty bytes. A reader over empty input is at its end at once, so a
    // missing part just leaves its list or hash empty.
    auto read = [&](const char* name) {
        QFile e(dir.filePath(QLatin1String(name)));
        return e.open(QIODevice::ReadOnly) ? e.readAll() : QByteArray();
    };
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.entries << QDir(dir.path()).relativeFilePath(it.next());
    out.opened = true;

    QXmlStreamReader sheet(read("xl/worksheets/sheet1.xml"));
    // The reference of the last `<c>` element seen. A `<v>` is nested inside its `<c>`, so its
    // value belongs to that reference.
    QString ref;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (sheet.isStartElement() && sheet.name() == QLatin1String("c")) {
            ref = sheet.attributes().value(QLatin1String("r")).toString();
            TSheetCell c;
            c.type = sheet.attributes().value(QLatin1String("t")).toString();
            // A cell without an `s` attribute gets style 0.
            c.style = sheet.attributes().value(QLatin1String("s")).toInt();
            out.cells.insert(ref, c);
        } else if (sheet.isStartElement() && sheet.name() == QLatin1String("v")) {
            // `operator[]` finds the cell inserted just above. `readElementText` consumes the
            // element up to its end tag.
            out.cells[ref].value = sheet.readElementText();
        }
    }
    // Each `<si>` starts a new string, and every `<t>` inside it is appended, so rich text runs
    // join into one string. The list order matches the indices stored in "s" cells.
    QXmlStreamReader strings(read("xl/sharedStrings.xml"));
    while (!strings.atEnd()) {
        strings.readNext();
        if (strings.isStartElement() && strings.name() == QLatin1String("si"))
            out.shared << QString();
        else if (strings.isStartElement() && strings.name() == QLatin1String("t") && !out.shared.isEmpty())
            out.shared.last() += strings.readElementText();
    }
    // Custom `numFmt` codes are collected first. Then each `xf` inside `cellXfs` is appended in
    // order, so its position equals a cell's `s` index. This relies on `numFmts` coming before
    // `cellXfs`, as the format orders them. An `xf` under `cellStyleXfs` is skipped because
    // `inXfs` is false there.
    QXmlStreamReader styles(read("xl/styles.xml"));
    QHash<int, QString> custom;
    bool inXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        // Attributes are read for every token; they are empty for anything but a start element.
        const auto a = styles.attributes();
        if (styles.isStartElement() && styles.name() == QLatin1String("numFmt"))
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
        else if (styles.name() == QLatin1String("cellXfs"))
            inXfs = styles.isStartElement();
        else if (inXfs && styles.isStartElement() && styles.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            // A custom code with that id wins over the built-in code.
            out.xfFormats << custom.value(id, builtinFormat(id));
        }
    }
    return out;
}

QStringList filesIn(const QString& dir)
{
    // Files only, hidden ones included, so a leftover temporary file would be counted. Subfolders
    // are not listed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A plain grid shaped as a report grid: header row, row numbers, footer row.
std::unique_ptr<TStringGrid> plainGrid(const QStringList& captions, const QList<QStringList>& rows,
                                       const QStringList& footer)
{
    // Row 0 holds the captions, column 0 holds 1-based row numbers, and the last row is the
    // footer. With 5 captions the grid has 6 columns.
    auto g = std::make_unique<TStringGrid>();
    g->SetFixedRows(1);
    g->SetFixedCols(1);
    g->SetFooterRows(1);
    g->SetColCount(int(captions.size()) + 1);
    // The data row count is set before any cell is filled, so the footer row index used below
    // exists.
    SetGridDataRowCount(g.get(), int(rows.size()));
    g->BeginUpdate();
    for (int c = 0; c < captions.size(); ++c)
        g->SetCells(c + 1, 0, captions[c]);
    for (int r = 0; r < rows.size(); ++r) {
        g->SetCells(0, r + 1, QString::number(r + 1));
        for (int c = 0; c < rows[r].size(); ++c)
            g->SetCells(c + 1, r + 1, rows[r][c]);
    }
    // The footer row sits right after the data rows, at `rows.size() + 1`. Its texts start at
    // column 0, so `footer[0]` lands in the row-number column, where the tests put a count.
    for (int c = 0; c < footer.size(); ++c)
        g->SetCells(c, int(rows.size()) + 1, footer[c]);
    g->EndUpdate();
    return g;
}

// A fixed query snapshot whose rendered header is `kHeaderBlock`. Module and view are joined by "
// · ", and the dates are ISO dates joined by "至". The time 09:30:05 shows as "2026-12-15
// 09:30:05".
TQuerySnapshot sampleSnapshot()
{
    TQuerySnapshot s;
    s.Module = QStringLiteral("商品销售出库汇总");
    s.View = QStringLiteral("按门店");
    s.StartDate = QDate(2026, 12, 1);
    s.EndDate = QDate(2026, 12, 14);
    s.Conditions = QStringLiteral("商品名称 类似 面 而且 (门店 = 1001)");
    s.QueryTime = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5));
    return s;
}

// Four label and text pairs flattened into one list, in the form `headerOf` returns them.
const QStringList kHeaderBlock{QStringLiteral("报表"),     QStringLiteral("商品销售出库汇总 · 按门店"),
                               QStringLiteral("日期范围"), QStringLiteral("2026-12-01 至 2026-12-14"),
                               QStringLiteral("查询条件"), QStringLiteral("商品名称 类似 面 而且 (门店 = 1001)"),
                               QStringLiteral("查询时间"), QStringLiteral("2026-12-15 09:30:05")};

// The records of the header block as read back: four label-text pairs, then an empty line.
QStringList headerOf(const QList<QStringList>& records)
{
    // If a record among the first four had other than two fields, every later pair would shift and
    // the comparison would fail.
    QStringList out;
    for (int i = 0; i < 4 && i < records.size(); ++i)
        out << records[i];
    return out;
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT
    TReportFixture f;
    // The folder every export goes to. `init` empties it before each test function and each data
    // row.
    QTemporaryDir out;

    QString target(const QString& name) const { return QDir(out.path()).filePath(name); }

    // Removes files only. A folder a test makes, such as "locked", stays until that test removes
    // it itself.
    void clearOut()
    {
        for (const QString& name : filesIn(out.path()))
            QFile::remove(target(name));
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // A temporary folder that could not be made fails the whole test case.
        QVERIFY(out.isValid());
    }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.reset();
        // Runs before every test function and every data row, so each check of
        // `filesIn(out.path())` sees only that row's files.
        clearOut();
    }

    // Names from the database are text: a product named like markup or a formula shows as typed
    // in the grid and an input dialog's prompt, and reaches both files as text (the CSV one with
    // the quote that keeps a spreadsheet from running it).
    void hostileNamesStayText_data()
    {
        QTest::addColumn<QString>("name");
        // Each row's name is written into the product table and read back through a report page,
        // its files and an input dialog.
        QTest::newRow("image") << QStringLiteral("<img src=\"/dev/zero\">");
        QTest::newRow("markup") << QStringLiteral("<b>x</b>");
        QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    }
    void hostileNamesStayText()
    {
        QFETCH(QString, name);
        // The product with the smallest FID is renamed. Its old name is read first so it can be
        // restored.
        const QString id = TReportFixture::directRow(QStringLiteral("select min(FID) from product")).value(0);
        const QString old =
            TReportFixture::directRow(QStringLiteral("select FName from product where FID=%1").arg(id)).value(0);
        auto rename = [&](const QString& to) {
            std::unique_ptr<TQuery> q(CreateQuery());
            // `EscapeSQLString` prepares each name for the double-quoted SQL literal; every name
            // here contains double quotes or markup.
            q->SQL = QStringLiteral("update product set FName=\"%1\" where FID=%2").arg(EscapeSQLString(to), id);
            ExecQuery(q.get());
        };
        rename(name);
        // The guard restores the old name even when a failed QCOMPARE or QVERIFY returns early
        // from the test function.
        const auto back = qScopeGuard([&] { rename(old); });

        TMXTJ* p = f.open<TMXTJ>(1);
        QVERIFY(p);
        // An equals condition on the product's id narrows the page to exactly one row.
        p->FQueryFieldMsgList.append(
            TReportFixture::condition(QStringLiteral("商品编号"), QStringLiteral("t1.FID"), QStringLiteral("="), id));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QCOMPARE(p->StringGrid1->DataRowCount(), 1);
        QCOMPARE(TReportFixture::cell(p, "FName", 1), name);
        // The grid's column index also serves for the CSV record and the sheet column, because
        // column 0 holds the row number in all three.
        const int nameCol = TReportFixture::column(p, "FName");

        const int t = p->GetCurrTableIndex();
        // The export columns are derived from the current table's data set, final field list,
        // field definitions and dictionary.
        const TExportTable table(p->StringGrid1,
                                 ExportColumnsOfView(p->StringGrid1, p->DataSets[t], p->ListFieldFinally[t],
                                                     p->ListFieldDefine[t], p->ListDict[t]));
        const QString csvPath = target(QStringLiteral("names.csv")), xlsxPath = target(QStringLiteral("names.xlsx"));
        QCOMPARE(ExportTable(table, p->ShownQuery(), TExportFormat::Csv, csvPath).Result, TExportResult::Done);
        QCOMPARE(ExportTable(table, p->ShownQuery(), TExportFormat::Xlsx, xlsxPath).Result, TExportResult::Done);
        // The row under the captions (the header block is shorter without dates).
        const TCsv csv = readCsv(csvPath);
        // The header block is shorter when the query has no dates, so the captions record is found
        // by its first field, "序号". The data row follows it.
        int captions = 0;
        while (captions < csv.records.size() && csv.records[captions].value(0) != QStringLiteral("序号"))
            ++captions;
        // Only the name starting with "=" gets a leading quote in the CSV. The markup names come
        // back unchanged.
        QCOMPARE(csv.records.value(captions + 1).value(nameCol),
                 name.startsWith(QLatin1Char('=')) ? QLatin1Char('\'') + name : name);
        const TXlsx x = readXlsx(xlsxPath);
        QVERIFY(x.opened);
        // The sheet has the same row layout as the CSV records, so the captions row index found
        // there holds for the XLSX file too.
        QCOMPARE(x.text(captions, 0), QStringLiteral("序号"));
        // In the XLSX file the formula-looking name is stored as plain text, without the quote the
        // CSV adds.
        QCOMPARE(x.text(captions + 1, nameCol), name);

        // The prompt as the edit pages word it, with the product's name in it.
        QString prompt;
        Qt::TextFormat format = Qt::AutoText;
        // The hook records the prompt's text and format only for the input dialog. For any other
        // modal dialog it returns 2 and does nothing else.
        Seams::SetModalHook([&](QDialog* d) {
            auto* input = qobject_cast<TFmInputQuery*>(d);
            if (!input)
                return 2;
            format = input->Textinfo1->textFormat();
            prompt = input->Textinfo1->text();
            d->grab();  // drawn as text: an image source would be read forever
            return 2;
        });
        // The prompt carries the product's name. The callback ignores the answer, since only the
        // prompt's wording and format are checked.
        ShowInputQuery(QStringLiteral("修改"), QStringLiteral("商品“%1”的计划数量").arg(name), QString(), 1,
                       [](int, const QString&) {});
        f.answerDialogs();
        QCOMPARE(prompt, QStringLiteral("商品“%1”的计划数量").arg(name));
        // With `Qt::PlainText`, markup in the name shows as typed instead of being rendered.
        QCOMPARE(format, Qt::PlainText);
    }

    // The demo database: the button appears with rows, for a user with the export right; the
    // file holds what the grid showed and what the query ran with, even after the dates and
    // conditions changed.
    void pageExport()
    {
        auto* p = f.open<TShopProdOutTJ>(71);
        // The export button exists on the page from the start.
        QVERIFY(p && p->btnExport);
        QCOMPARE(p->btnExport->geometry(), QRect(1080, 1, 90, 42));
        QCOMPARE(p->btnExport->text(), QStringLiteral("导出"));
        // Before any query there are no rows, so the button is hidden.
        QVERIFY(p->btnExport->isHidden());
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        // The condition is built from the page's declared field whose caption is 商品名称: "not like
        // zz", joined with "or". Exactly one such field is expected, which the next line checks.
        for (const TQueryFieldDeclared& d : fields)
            if (d.Caption == QStringLiteral("商品名称"))
                p->FQueryFieldMsgList.append(new TQueryFieldMsg(d.Caption, d.Define, QString(),
                                                                QStringLiteral("not like"), QString(),
                                                                QStringLiteral("or"), QStringLiteral("zz")));
        QCOMPARE(p->FQueryFieldMsgList.size(), 1);
        // The start and end dates are the server's days 7 and 1 back, parsed from ISO text.
        const QDate start = QDate::fromString(ServerDay(-7), Qt::ISODate);
        const QDate end = QDate::fromString(ServerDay(-1), Qt::ISODate);
        p->dtpMXStartDate->setDate(start);
        p->dtpMXEndDate->setDate(end);
        const QDateTime queried(QDate(2026, 12, 15), QTime(8, 5, 9));
        // The clock is pinned so the header's query time and the default file name can be
        // predicted: 08:05:09 on 2026-12-15 gives "-20261215-080509".
        Seams::SetNowHook([queried] { return queried; });
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        const int n = p->StringGrid1->DataRowCount();
        QVERIFY(n > 0);
        QVERIFY(!p->btnExport->isHidden());

        // Changed after the query: the file still tells what the rows are.
        Seams::SetNowHook([queried] { return queried.addSecs(3600); });
        p->dtpMXStartDate->setDate(start.addDays(-3));
        p->FQueryFieldMsgList.first()->Value = QStringLiteral("yy");

        const int t = p->GetCurrTableIndex();
        // A view name is used only when the page has more than one child table and a radio button
        // for the current one. The header then shows "module · view" and the file name
        // "module-view".
        const QString view = p->CurChildTableCount > 1 && p->RadioButtons[t] ? p->RadioButtons[t]->text() : QString();
        const QString module = f.tabs->tabText(f.tabs->currentIndex());
        // The expected condition text has no "or" joiner, since only one condition was set.
        QStringList header{QStringLiteral("报表"),
                           view.isEmpty() ? module : module + QStringLiteral(" · ") + view,
                           QStringLiteral("日期范围"),
                           start.toString(Qt::ISODate) + QStringLiteral(" 至 ") + end.toString(Qt::ISODate),
                           QStringLiteral("查询条件"),
                           QStringLiteral("商品名称 不类似 zz"),
                           QStringLiteral("查询时间"),
                           QStringLiteral("2026-12-15 08:05:09")};
        TStringGrid* g = p->StringGrid1;
        // The footer is the grid's last row.
        const int footerRow = g->RowCount() - 1;
        // Column 0's caption in the file is "序号"; the other captions are the grid's header texts.
        QStringList captions{QStringLiteral("序号")};
        for (int c = 1; c < g->ColCount(); ++c)
            captions << g->Cells(c, 0);

        // The first dialog starts in the documents folder. After an export, the dialog starts in
        // the folder used last, as set further down.
        QString expectedFolder = QDir::toNativeSeparators(f.docs.path());
        // The first pass exports CSV, the second XLSX. Each pass fills the dialog through the
        // hook, picks the format, points the folder at `out` and clicks OK.
        for (const bool csv : {true, false}) {
            int opened = 0;
            QString defaultFolder, defaultName;
            // The hook returns the dialog's own result after OK, so the button's code sees an
            // accepted dialog.
            Seams::SetModalHook([&](QDialog* d) {
                auto* form = d->findChild<TFmExport*>();
                if (!form)
                    return 2;
                ++opened;
                defaultFolder = form->EditFolder->text();
                defaultName = form->EditFileName->text();
                if (csv)
                    TReportFixture::shot(d, QStringLiteral("export-dialog"));
                (csv ? form->rbCsv : form->rbXlsx)->setChecked(true);
                form->EditFolder->setText(out.path());
                form->btnOK->click();
                return d->result();
            });
            // The toast is hidden before each click, so the later check shows that this export
            // displayed it.
            f.toast->hide();
            p->btnExport->click();
            QCOMPARE(opened, 1);
            QCOMPARE(defaultFolder, expectedFolder);
            expectedFolder = QDir::toNativeSeparators(out.path());  // remembered for the next export
            QCOMPARE(defaultName,
                     (view.isEmpty() ? module : module + QLatin1Char('-') + view) + QStringLiteral("-20261215-080509"));
            // The file is named with the dialog's default name plus the chosen format's extension.
            const QString path = target(defaultName + (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx")));
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QVERIFY(!f.toast->isHidden());

            if (csv) {
                const TCsv r = readCsv(path);
                QVERIFY(r.bom && r.crlfOnly);
                // 4 header pairs, an empty line and the captions make 6 records. Then come the n
                // data rows and the footer.
                QCOMPARE(r.records.size(), 6 + n + 1);
                QCOMPARE(headerOf(r.records), header);
                QCOMPARE(r.records[5], captions);
                for (int row = 1; row <= n; ++row)
                    QCOMPARE(r.records[5 + row], TReportFixture::rowTexts(p, row));
                QCOMPARE(r.records[6 + n], TReportFixture::rowTexts(p, footerRow));
                // The CSV pass ends here; the rest of the loop body checks the XLSX file.
                continue;
            }
            const TXlsx x = readXlsx(path);
            QVERIFY(x.opened);
            // In the XLSX file each header pair fills columns A and B of rows 0 to 3. Row 4 is
            // empty and row 5 holds the captions.
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(x.text(i, 0), header[2 * i]);
                QCOMPARE(x.text(i, 1), header[2 * i + 1]);
            }
            for (int c = 0; c < captions.size(); ++c)
                QCOMPARE(x.text(5, c), captions[c]);
            // Every cell as the grid shows it: figures as numbers in the column's format
            // (amounts, percentages), names and codes as text.
            int numbers = 0, percents = 0, texts = 0;
            // Sheet row 5+row holds grid row `row`; the last value, n+1, maps to the grid's footer
            // row.
            for (int row = 1; row <= n + 1; ++row) {
                const int gridRow = row <= n ? row : footerRow;
                for (int c = 0; c < g->ColCount(); ++c) {
                    const QString shown = g->Cells(c, gridRow);
                    const QString where = QStringLiteral("row %1 col %2: %3").arg(row).arg(c).arg(shown);
                    // An empty grid cell must have no `<c>` element at all.
                    if (shown.isEmpty()) {
                        QVERIFY2(!x.at(5 + row, c), qPrintable(where));
                        continue;
                    }
                    if (!x.isNumber(5 + row, c)) {
                        QCOMPARE(x.text(5 + row, c), shown);
                        ++texts;
                        continue;
                    }
                    const QString fmt = x.format(5 + row, c);
                    const double v = x.text(5 + row, c).toDouble();
                    if (shown.endsWith(QLatin1Char('%'))) {
                        // A percentage is stored as a fraction with two more decimals than shown.
                        // For "12.34%": size 6 minus dot index 2 minus 2 gives 2 shown decimals,
                        // and the value 0.1234 is formatted with 4 decimals and the percent flag.
                        const int decimals = int(shown.size() - shown.indexOf(QLatin1Char('.')) - 2);
                        QCOMPARE(FormatGridFloat(v, decimals + 2, true), shown);
                        QVERIFY2(fmt.endsWith(QLatin1Char('%')), qPrintable(where + fmt));
                        ++percents;
                    } else {
                        const int dot = int(shown.indexOf(QLatin1Char('.')));
                        // For "-1234.05": dot at 5, size 8, so 2 decimals and format "0.00". A
                        // figure without a dot expects "0".
                        const int decimals = dot < 0 ? 0 : int(shown.size()) - dot - 1;
                        QCOMPARE(FormatGridFloat(v, decimals, false), shown);
                        QCOMPARE(fmt, decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0'))
                                               : QStringLiteral("0"));
                        ++numbers;
                    }
                }
            }
            // Each kind must occur at least once, so every branch above ran on this page.
            QVERIFY(numbers > 0 && percents > 0 && texts > 0);
            // Names of a dictionary column are text even where they look like numbers.
            for (int c = 1; c < g->ColCount(); ++c)
                if (p->ListDict[0]->IndexOf(p->ListFieldFinally[0]->Get(c)) >= 0)
                    QCOMPARE(x.at(6, c) ? x.at(6, c)->type : QStringLiteral("s"), QStringLiteral("s"));
        }
        // Exactly the two exported files remain: no temporary file is left behind.
        QCOMPARE(filesIn(out.path()).size(), 2);
    }

    // Cells of every kind, in both formats: texts that need quoting, figures with their
    // decimals and percentages, integers up to 15 digits as numbers and longer ones as text.
    void cellsOfEveryKind()
    {
        const QStringList captions{QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                   QStringLiteral("利润率"), QStringLiteral("单价")};
        // Texts with a comma, quotes, a CR LF and a leading "="; 15 and 16 digit integers; "无" in
        // a float column; "7" in the percentage column without its sign; an empty cell in each of
        // two columns.
        const QList<QStringList> rows{{QStringLiteral("面包,大"), QStringLiteral("123456789012345"),
                                       QStringLiteral("3.50"), QStringLiteral("12.34%"), QStringLiteral("0.125")},
                                      {QStringLiteral("说 \"好\""), QStringLiteral("1234567890123456"),
                                       QStringLiteral("-1234.05"), QStringLiteral("-5.00%"), QStringLiteral("")},
                                      {QStringLiteral("两行\r\n文字"), QStringLiteral("-42"), QStringLiteral("无"),
                                       QStringLiteral("0.00%"), QStringLiteral("7.000")},
                                      {QStringLiteral("=1+2"), QStringLiteral(""), QStringLiteral("12345678901234.56"),
                                       QStringLiteral("7"), QStringLiteral("1.5")}};
        // The footer starts at the row-number column, so "4" is its count; the last field is
        // empty.
        const QStringList footer{
            QStringLiteral("4"),     QString(), QStringLiteral("123456789012303"), QStringLiteral("-2380.55"),
            QStringLiteral("2.07%"), QString()};
        auto grid = plainGrid(captions, rows, footer);
        // Each entry names a grid column, column 0 being the row numbers, with its kind and
        // decimals. The last flag is set only for the percentage column. Column 1 (名称) has no
        // entry and is exported as text.
        const QVector<TExportColumn> kinds{{0, TExportKind::Integer, 0, false},
                                           {2, TExportKind::Integer, 0, false},
                                           {3, TExportKind::Float, 2, false},
                                           {4, TExportKind::Float, 2, true},
                                           {5, TExportKind::Float, 3, false}};
        const TExportTable table(grid.get(), kinds);
        // The column count includes the row-number column. The row count covers the four data rows
        // only, without captions or footer.
        QCOMPARE(table.ColumnCount(), 6);
        QCOMPARE(table.RowCount(), 4);

        // CSV: the grid's texts, quoted where RFC 4180 asks for it, CR LF after every record.
        const QString csvPath = target(QStringLiteral("kinds.csv"));
        QCOMPARE(ExportTable(table, sampleSnapshot(), TExportFormat::Csv, csvPath).Result, TExportResult::Done);
        const TCsv csv = readCsv(csvPath);
        QVERIFY(csv.bom);
        QVERIFY(csv.crlfOnly);
        // 4 header pairs, one empty line, the captions, 4 data rows and the footer make 11
        // records.
        QCOMPARE(csv.records.size(), 4 + 1 + 1 + 4 + 1);
        QCOMPARE(headerOf(csv.records), kHeaderBlock);
        // The empty line reads back as one record with a single empty field.
        QCOMPARE(csv.records[4], QStringList{QString()});
        QCOMPARE(csv.records[5], QStringList{QStringLiteral("序号")} + captions);
        // A text that a spreadsheet would take for a formula gets a leading quote; figures, the
        // negative ones too, stay as they are.
        for (int r = 0; r < rows.size(); ++r) {
            QStringList expected = rows[r];
            // Only the "=1+2" text gets a leading quote. Negative figures such as "-42",
            // "-1234.05" and "-5.00%" are written as they are.
            if (r == 3)
                expected[0].prepend(QLatin1Char('\''));
            QCOMPARE(csv.records[6 + r], QStringList{QString::number(r + 1)} + expected);
        }
        // The footer keeps its empty fields, so its record has 6 fields, including the count in
        // the first.
        QCOMPARE(csv.records[10], footer);
        QFile raw(csvPath);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // The raw bytes show the quoting: a field with a comma is quoted, embedded quotes are
        // doubled, and a CR LF inside a field stays inside quotes.
        for (const char* quoted : {"\"面包,大\"", "\"说 \"\"好\"\"\"", "\"两行\r\n文字\""})
            QVERIFY2(bytes.contains(quoted), quoted);
        // The guarded formula is written without enclosing double quotes and is followed by the
        // empty 数量 field. The full record is "4,'=1+2,,12345678901234.56,7,1.5".
        QVERIFY(bytes.contains("\r\n4,'=1+2,,"));

        // XLSX: the same texts; figures as numbers in their column's format.
        const QString xlsxPath = target(QStringLiteral("kinds.xlsx"));
        QCOMPARE(ExportTable(table, sampleSnapshot(), TExportFormat::Xlsx, xlsxPath).Result, TExportResult::Done);
        const TXlsx x = readXlsx(xlsxPath);
        QVERIFY(x.opened);
        // Texts are stored as shared strings, so that part must be in the package.
        QVERIFY2(x.entries.contains(QStringLiteral("xl/sharedStrings.xml")), qPrintable(x.entries.join(' ')));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(x.text(i, 0), kHeaderBlock[2 * i]);
            QCOMPARE(x.text(i, 1), kHeaderBlock[2 * i + 1]);
        }
        // The empty line after the header block has no cells.
        QVERIFY(!x.at(4, 0));
        QCOMPARE(x.text(5, 0), QStringLiteral("序号"));
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(x.text(5, c + 1), captions[c]);

        // Rows and columns are zero-based sheet positions. `value` and `format` are used only when
        // `number` is true.
        struct Expect {
            int row, col;
            bool number;
            double value;
            const char* format;
        };
        // Rows 6 to 9 are the data rows and row 10 is the footer. The row-number column is col 0,
        // so data text column c comes from `rows[...][c-1]`.
        const Expect cases[] = {
            {6, 0, true, 1, "0"},                  // row number
            {6, 1, false, 0, nullptr},             // text with a comma
            {6, 2, true, 123456789012345.0, "0"},  // 15 digits: still exact
            {7, 2, false, 0, nullptr},             // 16 digits: text
            {8, 2, true, -42, "0"},
            {6, 3, true, 3.5, "0.00"},
            {7, 3, true, -1234.05, "0.00"},
            {8, 3, false, 0, nullptr},  // not a figure: text
            {9, 3, false, 0, nullptr},  // 16 digits with the decimals: text
            {6, 4, true, 0.1234, "0.00%"},
            {7, 4, true, -0.05, "0.00%"},
            {9, 4, false, 0, nullptr},  // a percentage without its sign: text
            {6, 5, true, 0.125, "0.000"},
            {8, 5, true, 7, "0.000"},
            {9, 1, false, 0, nullptr},  // a formula-looking text stays text
            {10, 0, true, 4, "0"},      // footer: the count
            {10, 2, true, 123456789012303.0, "0"},
            {10, 3, true, -2380.55, "0.00"},
            {10, 4, true, 0.0207, "0.00%"},
        };
        for (const Expect& e : cases) {
            const QString where = QStringLiteral("row %1 col %2").arg(e.row).arg(e.col);
            QVERIFY2(x.at(e.row, e.col), qPrintable(where));
            QCOMPARE(x.isNumber(e.row, e.col), e.number);
            if (e.number) {
                // The relative tolerance of 1e-15 allows, for 123456789012345, a difference of
                // about 0.12. That still tells neighbouring integers apart only loosely, while
                // smaller values are compared almost exactly.
                QVERIFY2(std::fabs(x.text(e.row, e.col).toDouble() - e.value) <= std::fabs(e.value) * 1e-15,
                         qPrintable(where + QLatin1Char(' ') + x.text(e.row, e.col)));
                QCOMPARE(x.format(e.row, e.col), QString::fromLatin1(e.format));
            } else {
                // A text case reads from the footer for row 10; otherwise it comes from data row
                // row-6, field col-1.
                const QString shown =
                    e.row == 10 ? footer[e.col] : (e.col == 0 ? QString() : rows[e.row - 6][e.col - 1]);
                QCOMPARE(x.text(e.row, e.col), shown);
                QCOMPARE(x.at(e.row, e.col)->type, QStringLiteral("s"));
            }
        }
        // (9,2) is row 4's empty 数量 and (7,5) is row 2's empty 单价.
        QVERIFY(!x.at(9, 2) && !x.at(7, 5));  // empty cells stay empty
        // The entry list comes sorted by name, so this also shows that no temporary file is left.
        QCOMPARE(filesIn(out.path()), (QStringList{QStringLiteral("kinds.csv"), QStringLiteral("kinds.xlsx")}));

        // A column without a field definition shows what the server sent: all its decimals.
        QVector<TExportColumn> asSent = kinds;
        // With `Decimals` at -1 the 单价 column keeps the value as sent and uses the "General"
        // format instead of "0.000".
        asSent[4].Decimals = -1;
        const QString asSentPath = target(QStringLiteral("assent.xlsx"));
        QCOMPARE(
            ExportTable(TExportTable(grid.get(), asSent), sampleSnapshot(), TExportFormat::Xlsx, asSentPath).Result,
            TExportResult::Done);
        const TXlsx y = readXlsx(asSentPath);
        QVERIFY(y.isNumber(6, 5));
        QCOMPARE(y.text(6, 5).toDouble(), 0.125);
        QCOMPARE(y.format(6, 5), QStringLiteral("General"));
    }

    // The rows as the view shows them: a view that sorts and filters its rows, a hidden row, a
    // moved and a hidden column.
    void followsTheView()
    {
        auto grid = plainGrid({QStringLiteral("门店"), QStringLiteral("金额"), QStringLiteral("备注")},
                              {{QStringLiteral("A店"), QStringLiteral("5.00"), QStringLiteral("x")},
                               {QStringLiteral("B店"), QStringLiteral("9.00"), QStringLiteral("y")},
                               {QStringLiteral("C店"), QStringLiteral("1.00"), QStringLiteral("z")},
                               {QStringLiteral("D店"), QStringLiteral("7.00"), QStringLiteral("w")}},
                              {QStringLiteral("4"), QString(), QStringLiteral("22.00"), QString()});
        // After sorting by amount from largest, B, D and A remain, with A third; hiding that row
        // leaves B and D. Their row numbers keep the source's "2" and "4".
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(grid->Model());
        proxy.setSortRole(Qt::DisplayRole);
        proxy.setFilterKeyColumn(0);
        proxy.setFilterRegularExpression(QStringLiteral("^[ABD]"));
        grid->View()->setModel(&proxy);
        proxy.sort(1, Qt::DescendingOrder);   // amounts, largest first; text sorts as the grid shows it
        grid->View()->setRowHidden(2, true);  // A店, now third
        QHeaderView* h = grid->View()->horizontalHeader();
        // Moving and hiding header sections changes the file's column order: amount comes before
        // store and the remark is left out. The captions follow the same order.
        h->moveSection(1, 0);  // amount first
        h->hideSection(2);     // remark hidden
        const TExportTable table(grid.get(), {{2, TExportKind::Float, 2, false}});
        const QString path = target(QStringLiteral("view.csv"));
        QCOMPARE(ExportTable(table, sampleSnapshot(), TExportFormat::Csv, path).Result, TExportResult::Done);
        const TCsv csv = readCsv(path);
        // `mid(5)` skips the four header pairs and the empty line; there is no find text here.
        QCOMPARE(csv.records.mid(5),
                 (QList<QStringList>{{QStringLiteral("序号"), QStringLiteral("金额"), QStringLiteral("门店")},
                                     {QStringLiteral("2"), QStringLiteral("9.00"), QStringLiteral("B店")},
                                     {QStringLiteral("4"), QStringLiteral("7.00"), QStringLiteral("D店")},
                                     {QStringLiteral("4"), QStringLiteral("22.00"), QString()}}));
        // `proxy` was declared after `grid`, so it is destroyed first. The view gets its own model
        // back before that happens.
        grid->View()->setModel(grid->Model());

        // The grid's own sorting and finding: the rows kept, in the order shown, and the find
        // text in the header block.
        auto own = plainGrid({QStringLiteral("门店"), QStringLiteral("金额"), QStringLiteral("备注")},
                             {{QStringLiteral("A店"), QStringLiteral("5.00"), QStringLiteral("xy")},
                              {QStringLiteral("B店"), QStringLiteral("9.00"), QStringLiteral("y")},
                              {QStringLiteral("C店"), QStringLiteral("1.00"), QStringLiteral("z")},
                              {QStringLiteral("D店"), QStringLiteral("7.00"), QStringLiteral("wy")}},
                             {QStringLiteral("4"), QString(), QStringLiteral("22.00"), QString()});
        // The expected order is B, D, A: amounts from largest, among the rows whose remark
        // contains "y".
        own->SortByColumn(2, 2);
        own->SetFilterText(QStringLiteral("y"));
        // The filter keeps 3 of the 4 rows.
        QCOMPARE(own->DataRowCount(), 3);
        const QString ownPath = target(QStringLiteral("own.csv"));
        QCOMPARE(ExportTable(TExportTable(own.get(), {{2, TExportKind::Float, 2, false}}), sampleSnapshot(),
                             TExportFormat::Csv, ownPath)
                     .Result,
                 TExportResult::Done);
        const TCsv shown = readCsv(ownPath);
        // Find text adds a fifth pair, "查找". The empty line moves to record 5, the captions to 6
        // and the data to 7.
        QCOMPARE(shown.records.value(4), (QStringList{QStringLiteral("查找"), QStringLiteral("y")}));
        QCOMPARE(shown.records.value(5), QStringList{QString()});
        QList<QStringList> expected;
        // The expected records are read from the grid's cells after sorting and filtering. Rows 1
        // to RowCount-1 cover the 3 kept rows and the footer.
        for (int r = 1; r < own->RowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < own->ColCount(); ++c)
                texts << own->Cells(c, r);
            expected << texts;
        }
        QCOMPARE(shown.records.mid(7), expected);
        QCOMPARE(expected.value(0).value(1), QStringLiteral("B店"));
        QCOMPARE(expected.value(2).value(1), QStringLiteral("A店"));
    }

    // The header block (module, conditions, find text) and the captions are the database's and
    // the user's text like any cell: a formula there is kept text too.
    void headerAndCaptionsGuarded()
    {
        const QString formula = QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
        // Captions starting with "=" and "-", and a cell starting with "@", are all texts a
        // spreadsheet could take for formulas.
        auto grid = plainGrid(
            {QStringLiteral("=cmd|'/c calc'!A1"), QStringLiteral("-金额")},
            {{QStringLiteral("@SUM(1)店"), QStringLiteral("5.00")}, {QStringLiteral("B店"), QStringLiteral("9.00")}},
            {QStringLiteral("1"), QString(), QStringLiteral("5.00")});
        grid->SetFilterText(QStringLiteral("@SUM(1)"));
        TQuerySnapshot snapshot = sampleSnapshot();
        snapshot.Module = formula;
        // With the view cleared, the 报表 line holds the module text alone.
        snapshot.View.clear();
        snapshot.Conditions = QStringLiteral("+1");
        const QString path = target(QStringLiteral("guarded.csv"));
        QCOMPARE(ExportTable(TExportTable(grid.get(), {{2, TExportKind::Float, 2, false}}), snapshot,
                             TExportFormat::Csv, path)
                     .Result,
                 TExportResult::Done);
        const TCsv csv = readCsv(path);
        // Every two-field record is taken as a header label and its text. Captions, data and
        // footer have three fields and the empty line has one, so only header pairs are collected.
        QHash<QString, QString> header;
        for (const QStringList& r : csv.records)
            if (r.size() == 2)
                header.insert(r[0], r[1]);
        // "=", "+", "@" and "-" at the start each get a leading quote. "-金额" is not a figure,
        // unlike the negative numbers in cellsOfEveryKind.
        QCOMPARE(header.value(QStringLiteral("报表")), QLatin1Char('\'') + formula);
        QCOMPARE(header.value(QStringLiteral("查询条件")), QStringLiteral("'+1"));
        QCOMPARE(header.value(QStringLiteral("查找")), QStringLiteral("'@SUM(1)"));
        QVERIFY(csv.records.contains(
            QStringList{QStringLiteral("序号"), QStringLiteral("'=cmd|'/c calc'!A1"), QStringLiteral("'-金额")}));
    }

    // A finished export gets the mode the user's umask allows, as any file he makes.
    void exportHonoursUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The expected mode is 0666 without the mask's bits: 022 gives 0644, 077 gives 0600, 002
        // gives 0664. Execute bits never appear.
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 02 << 0664;
    }
    void exportHonoursUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // The umask belongs to the whole process, so the guard restores it even when a check fails
        // part way.
        const mode_t before = ::umask(mode_t(mask));
        const auto back = qScopeGuard([before] { ::umask(before); });
        auto grid = plainGrid({QStringLiteral("门店")}, {{QStringLiteral("A店")}}, {QStringLiteral("1"), QString()});
        for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Xlsx}) {
            const QString path =
                target(format == TExportFormat::Csv ? QStringLiteral("mode.csv") : QStringLiteral("mode.xlsx"));
            QCOMPARE(ExportTable(TExportTable(grid.get(), {}), sampleSnapshot(), format, path).Result,
                     TExportResult::Done);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Only the permission bits are compared; the file type bits are masked off.
            QCOMPARE(int(st.st_mode & 0777), mode);
        }
    }

    // A long export shows its progress and can be cancelled, from the progress window as from
    // the exporter's caller: no file, no temporary file is left.
    void cancelLeavesNothing_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::newRow("csv") << true;
        QTest::newRow("xlsx") << false;
    }
    void cancelLeavesNothing()
    {
        QFETCH(bool, csv);
        // 5000 rows beyond `ExportProgressRows` make the export long enough to report progress and
        // to be cancelled part way.
        const int n = ExportProgressRows + 5000;
        QList<QStringList> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows << QStringList{QStringLiteral("商品%1").arg(i), QString::number(i % 97) + QStringLiteral(".50")};
        auto grid = plainGrid({QStringLiteral("名称"), QStringLiteral("金额")}, rows, {QString::number(n)});
        const QVector<TExportColumn> kinds{{0, TExportKind::Integer, 0, false}, {2, TExportKind::Float, 2, false}};
        const TExportFormat format = csv ? TExportFormat::Csv : TExportFormat::Xlsx;

        // Stopped by the caller part way.
        QVector<int> told;
        const TExportResult r = ExportTable(TExportTable(grid.get(), kinds), sampleSnapshot(), format,
                                            target(QStringLiteral("big")), [&](int done, int total) {
                                                told << done;
                                                return total == n && done < 3000;
                                            });
        QCOMPARE(r.Result, TExportResult::Cancelled);
        QCOMPARE(told, (QVector<int>{0, 1000, 2000, 3000}));
        // Neither a partial file nor a temporary file remains in the folder.
        QCOMPARE(filesIn(out.path()), QStringList());

        // Cancelled from the progress window of the dialog.
        TFmExport form;
        form.SetTable(grid.get(), kinds, sampleSnapshot());
        (csv ? form.rbCsv : form.rbXlsx)->setChecked(true);
        form.EditFolder->setText(out.path());
        int seen = 0;
        QTimer poll;
        // A 0 ms timer fires on each pass of the event loop while the export runs. It cancels the
        // progress dialog named "ExportProgress" as soon as it is visible with a value of 0 or
        // more.
        connect(&poll, &QTimer::timeout, &form, [&] {
            auto* p = form.findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
            if (p && p->isVisible() && p->value() >= 0) {
                ++seen;
                p->cancel();
            }
        });
        poll.start(0);
        form.btnOK->click();
        poll.stop();
        // A non-zero count shows that the progress window did appear before the cancel.
        QVERIFY(seen > 0);
        QCOMPARE(form.LabelError->text(), QStringLiteral("导出已取消，没有写入文件。"));
        QVERIFY(form.WrittenPath().isEmpty());
        QCOMPARE(filesIn(out.path()), QStringList());

        // Not cancelled: the whole file, under its name only.
        form.btnOK->click();
        QCOMPARE(form.LabelError->text(), QString());
        QCOMPARE(form.WrittenPath(), form.TargetPath());
        QCOMPARE(filesIn(out.path()), QStringList{QFileInfo(form.TargetPath()).fileName()});
        if (csv) {
            // Again 6 leading records, n data rows and the footer.
            QCOMPARE(readCsv(form.TargetPath()).records.size(), 6 + n + 1);
        } else {
            const TXlsx x = readXlsx(form.TargetPath());
            // The last data row is sheet row 6+n-1: its name in column 1 is text and its amount in
            // column 2 is a number.
            QCOMPARE(x.text(6 + n - 1, 1), rows.last()[0]);
            QVERIFY(x.isNumber(6 + n - 1, 2));
        }
    }

    // A folder the file cannot go to: the dialog says so in its red label, stays open and
    // writes nothing.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("readOnly");
        // In the first row a path component is a plain file, so the folder cannot be made. In the
        // second row the folder exists but may only be read.
        QTest::newRow("below a file") << QStringLiteral("plain.txt/reports") << false;
        QTest::newRow("read-only folder") << QStringLiteral("locked") << true;
    }
    void unwritableFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, readOnly);
        // `plain.txt` is made in both rows. The first row needs it as the file the path goes
        // below.
        QFile plain(target(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString dir = target(folder);
        if (readOnly) {
            // An ordinary user (the superuser writes anywhere) may read the folder, not write it.
            QVERIFY(QDir().mkpath(dir));
            const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
            // `out` itself stays writable by its owner, so `plain.txt` can still be removed later.
            QVERIFY(QFile::setPermissions(out.path(), readable | QFile::WriteOwner));
            QVERIFY(QFile::setPermissions(dir, readable));
        }
        auto grid = plainGrid({QStringLiteral("名称")}, {{QStringLiteral("a")}}, {QStringLiteral("1")});
        TFmExport form;
        form.SetTable(grid.get(), {}, sampleSnapshot());
        form.EditFolder->setText(dir);
        for (QRadioButton* format : {form.rbCsv, form.rbXlsx}) {
            format->setChecked(true);
            {
                // Only the click runs inside the scope of `TestSupport::OrdinaryFileAccess`; the
                // scope ends before the checks.
                TestSupport::OrdinaryFileAccess as;
                form.btnOK->click();
            }
            // The message names the folder: the path as given for the read-only folder, and the
            // absolute path for the one below a file, both with native separators.
            QVERIFY2(form.LabelError->text().contains(
                         QDir::toNativeSeparators(readOnly ? dir : QFileInfo(dir).absoluteFilePath())),
                     qPrintable(form.LabelError->text()));
            QVERIFY(form.LabelError->text().contains(QStringLiteral("请另选一个文件夹")));
            QVERIFY(form.WrittenPath().isEmpty());
        }
        if (readOnly) {
            QCOMPARE(filesIn(dir), QStringList());
            // Write permission comes back first, so the folder and anything in it can be removed.
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(dir).removeRecursively();
        }
        // Only `plain.txt` remains in `out`; no export was written anywhere in it.
        QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("plain.txt")});
    }

    // The button: only with rows, only for a user with the export right, never over another
    // control of the title strip.
    void buttonPlace_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("shown");
        // Two modules for the head office user, who has the export right, and one for a shop user
        // without it.
        QTest::newRow("48 head office") << 48 << 0 << true;
        QTest::newRow("180 head office") << 180 << 0 << true;
        QTest::newRow("48 shop without the export right") << 48 << 1 << false;
    }
    void buttonPlace()
    {
        QFETCH(int, module);
        QFETCH(int, user);
        QFETCH(bool, shown);
        TReportFixture::signIn(user == 0 ? kHeadOffice : kShopUser);
        // The tabs are shown so the page gets its real layout. The short wait below lets that
        // layout settle before geometries are read.
        f.tabs->show();
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->dtpMXStartDate->setDate(QDate::fromString(ServerDay(-7), Qt::ISODate));
        p->dtpMXEndDate->setDate(QDate::fromString(ServerDay(-1), Qt::ISODate));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        // The button shows exactly when the user has the export right, since every case has rows.
        QCOMPARE(!p->btnExport->isHidden(), shown);
        QTest::qWait(30);
        QWidget* page = p->TabPage();
        const QRect mine = p->btnExport->geometry();
        QVERIFY(page->rect().contains(mine));
        // Checks each visible widget that is a direct child of the page or of the title panel. The
        // title panel, the grid, the grid's contents and the button's ancestors are skipped, and
        // no remaining widget may overlap the button.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w == p->btnExport || w->isHidden() || w == p->PanelTitle || w == p->StringGrid1 ||
                w->isAncestorOf(p->btnExport) || p->StringGrid1->isAncestorOf(w))
                continue;
            // The widget's rectangle in page coordinates, comparable with the button's geometry.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            if (w->parentWidget() != page && w->parentWidget() != p->PanelTitle)
                continue;
            QVERIFY2(!r.intersects(mine), qPrintable(w->objectName() + QStringLiteral(" at ") + QString::number(r.x()) +
                                                     QLatin1Char(',') + QString::number(r.right())));
        }
        if (shown) {
            // The title strip as it shows, the button at its end.
            const QString dir = qEnvironmentVariable("LUMO_SHOTS_DIR");
            if (!dir.isEmpty())
                page->grab(QRect(0, 0, page->width(), 36))
                    .save(dir + QStringLiteral("/export-title-%1.png").arg(module));
        }
        f.tabs->hide();
    }
};

// Provides `main`, which creates the application object and runs every slot in order. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
