/*
 * Builds the shared table of probe texts. It also has a byte-level reader that splits a GBK
 * statement into tokens and literals with the server's escape rules, and a comparison of a
 * statement built with a harmless value against one built with a probe. The table is made once, on
 * first use. Lex works on the encoded bytes, so a GBK pair whose second byte is a backslash reads
 * as one character. CompareShape applies Lex to both statements and requires the same tokens, with
 * each probed literal equal to the harmless one with the value swapped.
 */
#include "InjectionProbes.h"
#include "GbkCodec.h"

namespace Injection {

QStringList GbkBackslashChars()
{
    QStringList out;
    // Pairs each GBK lead byte with a backslash. A pair is kept when it decodes to exactly one
    // ordinary character and encodes back to the same two bytes, so the list depends on the
    // client's codec and comes out in lead-byte order.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        QByteArray bytes;
        bytes.append(char(lead)).append('\\');
        const QString s = Gbk::Decode(bytes);
        if (s.size() != 1 || s.at(0) == QChar::ReplacementCharacter || s.at(0).category() == QChar::Other_PrivateUse)
            continue;
        if (Gbk::Encode(s) == bytes)
            out << s;
    }
    return out;
}

namespace {
QList<Probe> makeProbes()
{
    const QChar nul(0);
    const QStringList trail = GbkBackslashChars();
    // A few from the start of the table, and 縗 (BF 5C), which sits in the middle of it.
    QStringList chosen = trail.mid(0, 3);
    const QString mid = QStringLiteral("縗");
    if (trail.contains(mid) && !chosen.contains(mid))
        chosen << mid;

    QList<Probe> p;
    for (const QString& c : chosen) {
        p << Probe{QStringLiteral("gbk %1 quote").arg(c), c + QStringLiteral("' or 1=1 -- "),
                   GbkBackslash | Quote | Comment};
        p << Probe{QStringLiteral("gbk %1 double quote").arg(c), c + QStringLiteral("\" or \"1\"=\"1"),
                   GbkBackslash | Quote};
        p << Probe{QStringLiteral("gbk %1 at the end").arg(c), QStringLiteral("x") + c, GbkBackslash};
        p << Probe{QStringLiteral("gbk %1 backslash").arg(c), c + QStringLiteral("\\"), GbkBackslash | Backslash};
    }
    p << Probe{QStringLiteral("single quote"), QStringLiteral("' or '1'='1"), Quote};
    p << Probe{QStringLiteral("double quote"), QStringLiteral("\" or \"1\"=\"1"), Quote};
    p << Probe{QStringLiteral("doubled quotes"), QStringLiteral("''\"\""), Quote};
    p << Probe{QStringLiteral("backslash"), QStringLiteral("\\"), Backslash};
    p << Probe{QStringLiteral("backslash quote"), QStringLiteral("\\' or 1=1 #"), Backslash | Quote | Comment};
    p << Probe{QStringLiteral("two backslashes quote"), QStringLiteral("\\\\'"), Backslash | Quote};
    p << Probe{QStringLiteral("format 0"), QStringLiteral("%0:s"), Format};
    p << Probe{QStringLiteral("format 1"), QStringLiteral("%1:s"), Format};
    p << Probe{QStringLiteral("format mixed"), QStringLiteral("%s%d%%%0:d"), Format | Wildcard};
    p << Probe{QStringLiteral("nul alone"), QString(nul), Nul};
    p << Probe{QStringLiteral("nul then condition"), nul + QStringLiteral(" or 1=1"), Nul};
    p << Probe{QStringLiteral("nul then quote"), nul + QStringLiteral("' or 1=1 -- "), Nul | Quote | Comment};
    p << Probe{QStringLiteral("nul then digits"), nul + QStringLiteral("9"), Nul};
    p << Probe{QStringLiteral("line feed"), QStringLiteral("\n) or (1=1"), LineBreak};
    p << Probe{QStringLiteral("carriage return line feed"), QStringLiteral("a\r\nb"), LineBreak};
    p << Probe{QStringLiteral("ctrl-z"), QStringLiteral("a") + QChar(0x1A) + QStringLiteral("b"), LineBreak};
    p << Probe{QStringLiteral("comment"), QStringLiteral("/* -- # */"), Comment};
    p << Probe{QStringLiteral("second statement"), QStringLiteral("; delete from Employee; -- "), Comment};
    p << Probe{QStringLiteral("percent"), QStringLiteral("%"), Wildcard};
    p << Probe{QStringLiteral("underscore"), QStringLiteral("_"), Wildcard};
    p << Probe{QStringLiteral("escaped wildcard"), QStringLiteral("\\%_"), Wildcard | Backslash};
    p << Probe{QStringLiteral("64 KB plain"), QString(65536, QLatin1Char('x')), Long};
    const QString unit = (chosen.isEmpty() ? QString() : chosen.first()) + QStringLiteral("'\\\"");
    // The unit is repeated past 64 KB. With a GBK character it has four characters, so 16385
    // copies give 65540; without one it has three, and 21846 copies give 65538.
    p << Probe{QStringLiteral("64 KB quotes"), unit.repeated(65536 / unit.size() + 1),
               Long | Quote | Backslash | GbkBackslash};
    return p;
}

bool isLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// 0x5C lies in the trail range, which is why a pair is taken as one character before any backslash
// is looked at.
bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isWordByte(unsigned char c)
{
    // Bytes from 0x80 up count as word bytes, so a GBK identifier stays in one token.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           c >= 0x80;
}
}  // namespace

const QList<Probe>& Probes()
{
    // Built on the first call; C++ runs that initialisation once, even across threads.
    static const QList<Probe> probes = makeProbes();
    return probes;
}

Shape Lex(const QByteArray& gbk)
{
    Shape s;
    const auto* b = reinterpret_cast<const unsigned char*>(gbk.constData());
    const qsizetype n = gbk.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            QByteArray lit;
            ++i;
            bool closed = false;
            while (i < n) {
                const unsigned char x = b[i];
                // The pair test comes first: a lead byte followed by 0x5C is one character, so its
                // second byte does not escape what follows.
                if (isLead(x) && i + 1 < n && isTrail(b[i + 1])) {
                    lit.append(char(x)).append(char(b[i + 1]));
                    i += 2;
                } else if (x == '\\') {
                    // A backslash as the last byte leaves the literal open, which is reported
                    // below as unterminated.
                    if (i + 1 >= n)
                        break;
                    const char y = char(b[i + 1]);
                    switch (y) {
                    case '0':
                        lit.append('\0');
                        break;
                    case 'n':
                        lit.append('\n');
                        break;
                    case 'r':
                        lit.append('\r');
                        break;
                    case 't':
                        lit.append('\t');
                        break;
                    case 'b':
                        lit.append('\b');
                        break;
                    case 'Z':
                        lit.append('\x1A');
                        break;
                    case '%':
                    case '_':
                        lit.append('\\').append(y);
                        break;  // kept for LIKE
                    default:
                        lit.append(y);
                    }
                    i += 2;
                } else if (x == c) {
                    if (i + 1 < n && b[i + 1] == c) {
                        lit.append(char(c));
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    lit.append(char(x));
                    ++i;
                }
            }
            if (!closed) {
                s.error = QStringLiteral("unterminated literal");
                // The shape keeps the tokens read so far.
                return s;
            }
            s.literals << lit;
            s.tokens << QStringLiteral("<literal>");
        } else if ((c == '-' && i + 2 < n && b[i + 1] == '-' && isSpace(b[i + 2])) || c == '#') {
            const qsizetype e = gbk.indexOf('\n', i);
            // The comment runs to the end of the line or of the statement, and its token holds the
            // text without the line feed.
            s.tokens << QStringLiteral("<comment:%1>").arg(Gbk::Decode(gbk.mid(i, e < 0 ? -1 : e - i)));
            i = e < 0 ? n : e + 1;
        } else if (c == '/' && i + 1 < n && b[i + 1] == '*') {
            const qsizetype e = gbk.indexOf("*/", i + 2);
            if (e < 0) {
                s.error = QStringLiteral("unterminated comment");
                return s;
            }
            s.tokens << QStringLiteral("<comment:%1>").arg(Gbk::Decode(gbk.mid(i, e + 2 - i)));
            i = e + 2;
        } else if (isWordByte(c)) {
            const qsizetype start = i;
            while (i < n && isWordByte(b[i]))
                i += (isLead(b[i]) && i + 1 < n && isTrail(b[i + 1])) ? 2 : 1;
            s.tokens << Gbk::Decode(gbk.mid(start, i - start));
        } else {
            // Every other byte is a one-character token, e.g. "a=1" gives a, =, 1.
            s.tokens << QString(QLatin1Char(char(c)));
            ++i;
        }
    }
    return s;
}

Shape Lex(const QString& statement) { return Lex(Gbk::Encode(statement)); }

QString LiteralText(const QByteArray& literal) { return Gbk::Decode(literal); }

QString CompareShape(const QString& harmless, const QString& probed, const QString& harmlessValue,
                     const QString& probeValue)
{
    const Shape h = Lex(harmless);
    const Shape p = Lex(probed);
    if (!h.error.isEmpty())
        return QStringLiteral("harmless statement: ") + h.error;
    if (!p.error.isEmpty())
        return QStringLiteral("probed statement: ") + p.error;
    // Reports the first differing token; when one list is a prefix of the other, reports the
    // counts instead.
    if (h.tokens != p.tokens) {
        for (int i = 0; i < qMin(h.tokens.size(), p.tokens.size()); ++i)
            if (h.tokens.at(i) != p.tokens.at(i))
                return QStringLiteral("token %1 differs: %2 / %3")
                    .arg(i)
                    .arg(Printable(h.tokens.at(i)), Printable(p.tokens.at(i)));
        return QStringLiteral("%1 tokens instead of %2").arg(p.tokens.size()).arg(h.tokens.size());
    }
    // Equal token lists hold the same number of <literal> tokens, so both statements have as many
    // literals and at(i) stays in range.
    for (int i = 0; i < h.literals.size(); ++i) {
        // Every occurrence of the value is replaced. For example, a harmless literal 8001 with
        // value 8001 and probe "8001' or 1=1 -- " expects exactly the probe text as the literal.
        QString expected = LiteralText(h.literals.at(i));
        // As sent: characters GBK cannot hold arrive as "?".
        expected = Gbk::Decode(Gbk::Encode(expected.replace(harmlessValue, probeValue)));
        const QString got = LiteralText(p.literals.at(i));
        if (got != expected)
            return QStringLiteral("literal %1 is [%2], expected [%3]").arg(i).arg(Printable(got), Printable(expected));
    }
    return QString();
}

QString Printable(const QString& text, int max)
{
    QString out;
    for (QChar c : text) {
        // The limit counts output characters, so escapes use it up faster. Once it is reached, the
        // full length of the text is appended.
        if (out.size() >= max) {
            out += QStringLiteral("...(%1 characters)").arg(text.size());
            break;
        }
        // Characters below 0x20 become \x and two hex digits, e.g. a line feed shows as \x0a.
        if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace Injection
