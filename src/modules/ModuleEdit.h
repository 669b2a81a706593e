#pragma once
// What the editing report pages share: the question before a query of every shop, typed numbers
// checked before anything is sent, grid keys that must be integers, and edits written as one
// transaction.
#include <QString>
#include <QStringList>

// Asked when a query would list every shop of a large chain.
extern const QString ManyShopsQuestion;

// With no condition (W empty) and more than 30 shops, asks whether to set conditions first;
// Yes cancels the query with an empty message, so the page reopens the condition editor.
void AskBeforeQueryingAllShops(const QString& W);

// Text without blanks at both ends read as a floating-point number and printed with Decimals
// decimals (as "%.*f", never "-0"). Anything that is not a finite number whose rounded value
// stays within +-MaxAbs (what the column holds) raises the conversion error.
QString TypedNumberText(const QString& Text, int Decimals, double MaxAbs);

// A key of the selected row (shop or product number) as it may enter an update statement:
// the cell read as a 32-bit integer and printed again. Anything else raises a message naming
// What, and nothing is sent.
QString GridKeyText(const QString& Cell, const QString& What);

// Runs the statements on one session as one transaction: all are kept, or on any error none
// (rolled back, then the error is raised again).
void ExecInTransaction(const QStringList& Statements);
