#pragma once
#include <QString>
#include <QVariantList>

// Fills a statement template in one pass: "%0:s" / "%0:d" take argument 0 as text or number,
// "%s" / "%d" take the next argument, "%%" is one "%". Inserted texts are never re-scanned,
// so a value holding "%1:s" cannot pull another argument into the statement.
QString FormatTemplate(const QString& fmt, const QVariantList& args);
