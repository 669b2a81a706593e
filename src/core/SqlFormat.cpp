#include "SqlFormat.h"
#include "Exception.h"

namespace {
// Above any argument count a statement can have.
constexpr qsizetype kIndexLimit = qsizetype(1) << 31;
}  // namespace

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
        qsizetype index = -1;
        // ASCII digits only; a long run of them saturates, so an index past every argument
        // stays past them instead of wrapping around to a small or negative one.
        const auto digit = [&](qsizetype k) { return fmt.at(k) >= QLatin1Char('0') && fmt.at(k) <= QLatin1Char('9'); };
        if (digit(j)) {
            qsizetype v = 0;
            while (j < n && digit(j))
                v = qMin<qsizetype>(v * 10 + (fmt.at(j++).unicode() - '0'), kIndexLimit);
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
