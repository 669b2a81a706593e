// ExtractBetween and JsonUnescape on the web server's answers.
#include "FuzzSupport.h"
#include "PubFunc.h"

namespace {
// JsonUnescape as its rule reads: "\u" or "\U" and four characters give one code unit, a digit
// counting 0-9 and any other character its low four bits plus 9; cut short by the end: unit 0.
QString referenceUnescape(const QString& t)
{
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        if (t.at(i) != QLatin1Char('\\') || i + 1 >= t.size() || t.at(i + 1).toLower() != QLatin1Char('u') ||
            t.at(i + 1).unicode() > 0x7F) {
            out += t.at(i++);
            continue;
        }
        if (i + 6 > t.size()) {
            out += QChar(0);
            break;
        }
        unsigned v = 0;
        for (QChar c : QStringView(t).mid(i + 2, 4))
            v = (v << 4) + (c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0' : (c.unicode() & 0x0F) + 9);
        out += QChar(char16_t(v));
        i += 6;
    }
    return out;
}

// Every code unit as a "\uXXXX" escape.
QString escapeAll(const QString& t)
{
    QString out;
    for (QChar c : t)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString startMark = Fuzz::Text(in, 8);
    const QString endMark = Fuzz::Text(in, 8);
    const bool needEnd = in.ConsumeBool();
    const QString text = Fuzz::RestText(in);

    const QString piece = ExtractBetween(text, startMark, endMark, needEnd);
    const qsizetype at = text.indexOf(startMark);
    if (at < 0) {
        Fuzz::Check(piece.isEmpty(), "a piece without the start mark");
    } else {
        const qsizetype start = at + startMark.size();
        const qsizetype end = endMark.isEmpty() ? -1 : text.indexOf(endMark, start);
        const QString span = end >= 0 ? text.mid(start, end - start) : text.mid(start);
        // The piece is the end of the span between the marks, after the last inner start mark.
        if (end < 0 && needEnd && !endMark.isEmpty())
            Fuzz::Check(piece.isEmpty(), "a piece without the needed end mark");
        else
            Fuzz::Check(span.endsWith(piece), "the piece is not the end of the span", Fuzz::Quoted(piece));
        Fuzz::Check(startMark.isEmpty() || !piece.contains(startMark), "a start mark left in the piece");
        Fuzz::Check(endMark.isEmpty() || !piece.contains(endMark), "an end mark inside the piece");
        if (!startMark.isEmpty() && (end >= 0 || !needEnd || endMark.isEmpty()))
            Fuzz::Check(span.contains(startMark) || piece == span, "the piece lost text without an inner start mark");
    }

    const QString unescaped = JsonUnescape(text);
    Fuzz::Check(unescaped == referenceUnescape(text), "JsonUnescape differs from its rule",
                Fuzz::Quoted(text) + QStringLiteral("\n") + Fuzz::Quoted(unescaped));
    Fuzz::Check(unescaped.size() <= text.size(), "unescaping made the text longer");
    Fuzz::Check(JsonUnescape(escapeAll(text)) == text, "escaped text does not come back");
    return 0;
}
