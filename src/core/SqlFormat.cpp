#include "SqlFormat.h"
#include "Exception.h"

QString FormatTemplate(const QString& fmt, const QVariantList& args)
{
    QString out;
    out.reserve(fmt.size() + 64);
    int next = 0;
    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fmt.at(i);
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        if (fmt.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int index = -1;
        if (fmt.at(j).isDigit()) {
            int v = 0;
            while (j < n && fmt.at(j).isDigit())
                v = v * 10 + fmt.at(j++).digitValue();
            if (j < n && fmt.at(j) == QLatin1Char(':')) {
                index = v;
                ++j;
            } else {
                j = i + 1;  // widths are not used by our templates
            }
        }
        const QChar kind = j < n ? fmt.at(j).toLower() : QChar();
        if (kind != QLatin1Char('s') && kind != QLatin1Char('d')) {
            out += c;
            continue;
        }
        if (index < 0)
            index = next;
        if (index >= args.size())
            throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt.left(40)));
        const QVariant& a = args.at(index);
        out += kind == QLatin1Char('d') ? QString::number(a.toLongLong()) : a.toString();
        next = index + 1;
        i = j;
    }
    return out;
}
