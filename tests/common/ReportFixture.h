#pragma once
// Shared set-up of the report page tests: the demo database, a tab control and toast lent to
// the pages, the seams answered by the test, and every statement that reaches the server. Also
// what those tests read off a page: cells, rows and footers, and the conditions they set on it.
#include "DBGateway.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "ReportPages.h"
#include "Seams.h"
#include "StatementRunner.h"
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

    void setUp();
    // The database, the pages and the tab control without the fixture's hooks, for a test that
    // answers the dialogs and records the statements itself.
    void setUpPages();
    // The fixture's answers to dialogs: the input dialogs through onInput, any other cancelled.
    void answerDialogs();
    // The fixture's answers to the error display and the confirmation boxes (errors, questions).
    void answerMessages();
    void tearDown();
    // Before each test: no pages, nothing recorded, the head-office user of a 24-shop chain.
    void reset();

    static void signIn(const TDemoUser& u);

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

    void query(TMXTJ* page);

    // Statements sent that start with the given text (letter case ignored).
    QStringList sent(const QString& start) const;

    // The input dialogs answered with these texts, one a box (Edit1, Edit2), and confirmed.
    void confirmInput(const QStringList& texts);

    static void selectRow(TMXTJ* page, int row);
    static int column(TMXTJ* page, const char* field);
    static QString cell(TMXTJ* page, const char* field, int row);
    // Every text of a data row, to tell that nothing else changed.
    static QStringList rowTexts(TMXTJ* page, int row);
    // Every text of every shown row, the captions and the footer: what the user reads off the grid.
    static QStringList gridTexts(const TStringGrid* g);
    // A column's text in the footer row.
    static QString footer(TMXTJ* page, int col);

    // A condition on one field of a page, as the condition editor makes it, joined with "and".
    static TQueryFieldMsg* condition(const QString& caption, const QString& field, const QString& op,
                                     const QString& value, const QString& valueType = QStringLiteral(" "));
    // The editing pages' condition on the shop.
    static TQueryFieldMsg* shopCondition(const QString& shop);
    // One condition on every field the page declares, joined with "or", so that each reaches
    // the statement and rows still come back. Returns the number of conditions.
    static int conditionOnEveryField(TMXTJ* page);

    // The grid's columns are exactly the visible definitions of its grid name, and the result
    // brings every field the definitions name, so no raw column shows and none is left empty.
    static void checkColumnsDefined(TMXTJ* page, int module, const QString& grid);
    // After an edit: the row and the footer show what a fresh query of the same rows shows.
    void checkRowAndFooterAsRequeried(TMXTJ* page, int row);

    // A rate as the grid shows it (two decimals of a percentage).
    static QString percent(double v);
    // The first row of a direct query, its values as texts: the figures a grid is held against.
    static QStringList directRow(const QString& sql);

    // A picture for a person to look at, when LUMO_SHOTS_DIR names a folder.
    static void shot(QWidget* w, const QString& name);
};

// The text boxes of an input dialog, found by name.
inline QLineEdit* dialogEdit(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }
