#pragma once
// What the editing report pages share: the question before a query of every shop, typed numbers
// checked before anything is sent, grid keys that must be integers, and edits written as one
// transaction.
#include <QString>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

// Asked when a query would list every shop of a large chain.
extern const QString ManyShopsQuestion;

// With no condition (W empty) and more than 30 shops, asks whether to set conditions first;
// Yes cancels the query with an empty message, so the page reopens the condition editor.
void AskBeforeQueryingAllShops(const QString& W);

// A number typed for a field, read before anything is sent.
struct TTypedNumber {
    QString Text;          // as it enters the statement: Decimals decimals, never "-0"
    double Value = 0;      // the value of Text
    bool Rounded = false;  // Text differs from what was typed
    QString Error;         // why it is refused, naming the field and the text; empty when accepted
};

// Text without blanks at both ends read as a floating-point number and printed with Decimals
// decimals (as "%.*f"). Refused: anything that is not a finite number, a rounded value below
// zero or above MaxValue (what the column holds).
TTypedNumber ReadTypedNumber(const QString& Field, const QString& Text, int Decimals, double MaxValue);

// The check of an edit dialog: an Error (non-empty) is shown and refuses; otherwise values that
// will be stored rounded are confirmed, naming each. True when the values may be sent.
bool AcceptTyped(const QString& Error, const QList<QPair<QString, TTypedNumber>>& Values);

// A key of the selected row (shop or product number) as it may enter an update statement:
// the cell read as a 32-bit integer and printed again. Anything else raises a message naming
// What, and nothing is sent.
QString GridKeyText(const QString& Cell, const QString& What);

class TMXTJ;
class TStringGrid;

// Holds a page's find bar for as long as it lives (a dialog about a row is open).
class TFindHold {
public:
    explicit TFindHold(TMXTJ* Page);
    ~TFindHold();
    TFindHold(const TFindHold&) = delete;
    TFindHold& operator=(const TFindHold&) = delete;

private:
    QPointer<TMXTJ> m_page;
};

// The check of an input dialog: the typed numbers read with ReadTypedNumber (field, text,
// decimals, maximum), refused with the first error, rounded ones confirmed.
struct TTypedField {
    QString Field;
    QString Text;
    int Decimals;
    double MaxValue;
};
bool CheckTypedNumbers(const QList<TTypedField>& Fields);

// After a stored edit: runs Statement (the page's own, narrowed to the edited keys) and puts
// its rows in the grid in place of the rows with the same KeyFields, footers included.
void RefreshEditedRows(TStringGrid* Grid, const QString& Statement, const QStringList& KeyFields);

// Said when the edited row was deleted since the query.
extern const QString RowGoneMessage;

// Runs an edit: Statements[0] changes the edited row, the others (a log row) follow it. When the
// change matches no row nothing is kept and RowGoneMessage is raised. Several statements run on
// one session as one transaction: all are kept, or on any error none (rolled back, then the
// error is raised again).
void ExecEdit(const QStringList& Statements);
