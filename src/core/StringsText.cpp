/*
 * Turns a string list into text and back in three forms: line-separated text, delimited text with
 * quoting, and bytes in files and streams through an encoding. It works only through the list's
 * virtual Count, Get, Add and Clear. The separator settings start unset and take their defaults
 * the first time they are read, with a bit in FDefined recording which ones are set. Every
 * rebuilding operation clears and refills the list inside one TUpdateScope, so change handlers see
 * one change. Loading decodes the whole stream before splitting it into lines.
 */
#include "UStringPointerList.h"
#include "StringsUpdateScope.h"

#include "Exception.h"

#include <QFile>
#include <QIODevice>

// The text forms of a string list: delimited and comma text, lines, files and streams.

namespace {
// One character step: a surrogate pair is one character, and combining marks
// that follow belong to the character before them.
qsizetype NextChar(const QString& S, qsizetype P)
{
    const qsizetype n = S.size();
    if (P >= n)
        return n;
    // Gives the width in UTF-16 units of the code point at At and stores the code point in Code;
    // an unpaired surrogate counts as one unit on its own.
    auto width = [&](qsizetype At, char32_t& Code) -> qsizetype {
        if (S[At].isHighSurrogate() && At + 1 < n && S[At + 1].isLowSurrogate()) {
            Code = QChar::surrogateToUcs4(S[At], S[At + 1]);
            return 2;
        }
        Code = S[At].unicode();
        return 1;
    };
    char32_t code = 0;
    P += width(P, code);
    // Example: in "e" followed by U+0301 and then "x", a step from 0 passes the e and its
    // combining accent and returns 2.
    while (P < n) {
        const qsizetype w = width(P, code);
        if (!QChar::isMark(code))
            break;
        P += w;
    }
    return P;
}

// Blank means any control character or space, codes 1 to 32; NUL is left out, so it never counts
// as a separator.
bool IsBlank(QChar C) { return C.unicode() >= 1 && C.unicode() <= ' '; }

// Reads a quoted item starting at the opening quote; doubled quotes stand for one.
QString ExtractQuoted(const QString& Text, qsizetype& P, QChar Quote)
{
    QString result;
    // P starts on the opening quote, so the scan begins just after it.
    ++P;
    const qsizetype n = Text.size();
    while (P < n) {
        const qsizetype q = Text.indexOf(Quote, P);
        // An unclosed quote takes the rest of the text as the item.
        if (q < 0) {
            result += QStringView(Text).mid(P);
            P = n;
            break;
        }
        result += QStringView(Text).mid(P, q - P);
        P = q + 1;
        // A quote followed by another quote is an escaped quote and the scan goes on; any other
        // closing quote ends the item with P just past it. Example: with P on the first quote of
        // "a""b",c the result is a"b and P stops on the comma.
        if (P < n && Text[P] == Quote) {
            result += Quote;
            ++P;
        } else {
            break;
        }
    }
    return result;
}

void WriteAll(QIODevice* Stream, const QByteArray& Bytes)
{
    // A null stream or a short write raises an Exception carrying the device's error text.
    if (!Stream || Stream->write(Bytes) != Bytes.size())
        throw Exception(QStringLiteral("写入数据流失败：%1").arg(Stream ? Stream->errorString() : QString()));
}

}  // namespace

// ------------------------------------------------ delimiter settings

QChar TStrings_::Delimiter() const
{
    // The delimiter defaults to a comma the first time it is read and is then marked defined; the
    // getters below do the same for the quote, separator, line break and strict flag.
    if (!(FDefined & sdDelimiter)) {
        FDelimiter = QLatin1Char(',');
        FDefined |= sdDelimiter;
    }
    return FDelimiter;
}

void TStrings_::SetDelimiter(QChar Value)
{
    // Setting a value marks it defined, so the default is never applied over it.
    FDelimiter = Value;
    FDefined |= sdDelimiter;
}

QChar TStrings_::QuoteChar() const
{
    if (!(FDefined & sdQuoteChar)) {
        FQuoteChar = QLatin1Char('"');
        FDefined |= sdQuoteChar;
    }
    return FQuoteChar;
}

void TStrings_::SetQuoteChar(QChar Value)
{
    FQuoteChar = Value;
    FDefined |= sdQuoteChar;
}

QChar TStrings_::NameValueSeparator() const
{
    if (!(FDefined & sdNameValueSeparator)) {
        FNameValueSeparator = QLatin1Char('=');
        FDefined |= sdNameValueSeparator;
    }
    return FNameValueSeparator;
}

void TStrings_::SetNameValueSeparator(QChar Value)
{
    FNameValueSeparator = Value;
    FDefined |= sdNameValueSeparator;
}

QString TStrings_::LineBreak() const
{
    // The default line break is CR LF, which also makes SetTextStr accept CR, LF and CR LF alike.
    if (!(FDefined & sdLineBreak)) {
        FLineBreak = QStringLiteral("\r\n");
        FDefined |= sdLineBreak;
    }
    return FLineBreak;
}

void TStrings_::SetLineBreak(const QString& Value)
{
    FLineBreak = Value;
    FDefined |= sdLineBreak;
}

bool TStrings_::StrictDelimiter() const
{
    if (!(FDefined & sdStrictDelimiter)) {
        FStrictDelimiter = false;
        FDefined |= sdStrictDelimiter;
    }
    return FStrictDelimiter;
}

void TStrings_::SetStrictDelimiter(bool Value)
{
    FStrictDelimiter = Value;
    FDefined |= sdStrictDelimiter;
}

// ------------------------------------------------ text forms

QString TStrings_::GetTextStr() const
{
    // Every item, the last one included, is followed by the line break: items a and b give
    // "a\r\nb\r\n" with the default break.
    const QString lineBreak = LineBreak();
    const int count = Count();
    QString result;
    for (int i = 0; i < count; ++i) {
        result += Get(i);
        result += lineBreak;
    }
    return result;
}

void TStrings_::SetTextStr(const QString& Value)
{
    // Clearing and refilling happen inside one update, so change handlers fire once, at its end.
    TUpdateScope scope(this);
    Clear();
    const QString lineBreak = LineBreak();
    const qsizetype n = Value.size();
    qsizetype p = 0;
    // With the default break, "a\rb\n\nc" gives a, b, an empty item and c, while a break at the
    // very end adds no empty item: "a\r\n" gives only a.
    if (lineBreak == QLatin1String("\r\n")) {
        // CR LF, a lone CR and a lone LF each end one line.
        while (p < n) {
            const qsizetype start = p;
            while (p < n && Value[p] != u'\r' && Value[p] != u'\n')
                ++p;
            Add(Value.mid(start, p - start));
            if (p < n && Value[p] == u'\r')
                ++p;
            if (p < n && Value[p] == u'\n')
                ++p;
        }
    } else if (lineBreak.isEmpty()) {
        // An empty line break makes the whole text one item; empty text gives no items.
        if (n > 0)
            Add(Value);
    } else {
        // Any other break is matched exactly; text after the last break becomes the final item,
        // and a trailing break adds nothing.
        while (p < n) {
            const qsizetype q = Value.indexOf(lineBreak, p);
            if (q < 0) {
                Add(Value.mid(p));
                break;
            }
            Add(Value.mid(p, q - p));
            p = q + lineBreak.size();
        }
    }
}

std::unique_ptr<char16_t[]> TStrings_::GetText() const
{
    const QString text = GetTextStr();
    // The copy is NUL-terminated and owned by the caller through the unique_ptr; a NUL inside an
    // item is copied as it is.
    auto result = std::make_unique<char16_t[]>(size_t(text.size()) + 1);
    std::memcpy(result.get(), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    result[size_t(text.size())] = 0;
    return result;
}

// A null pointer empties the list.
void TStrings_::SetText(const char16_t* Text) { SetTextStr(Text ? QString::fromUtf16(Text) : QString()); }

QString TStrings_::DelimitedText() const
{
    const QChar delimiter = Delimiter();
    const QChar quote = QuoteChar();
    const bool strict = StrictDelimiter();
    const int count = Count();
    // A single empty item is written as two quote characters, because empty text reads back as no
    // items at all; with no quote character it becomes empty text.
    if (count == 1 && Get(0).isEmpty())
        return quote.isNull() ? QString() : QString(2, quote);
    QString result;
    for (int i = 0; i < count; ++i) {
        QString s = Get(i);
        if (!quote.isNull()) {
            bool needsQuote = false;
            for (QChar c : std::as_const(s)) {
                // An item is quoted when it holds the quote or the delimiter, or, unless
                // StrictDelimiter is set, any blank; inner quotes are doubled. Example: items a
                // and x"y give a,"x""y".
                if (c == quote || c == delimiter || (!strict && IsBlank(c))) {
                    needsQuote = true;
                    break;
                }
            }
            if (needsQuote) {
                s.replace(quote, QString(2, quote));
                s.prepend(quote);
                s.append(quote);
            }
        }
        result += s;
        result += delimiter;
    }
    // Drops the delimiter after the last item; with no items the result stays empty.
    if (!result.isEmpty())
        result.chop(1);
    return result;
}

void TStrings_::SetDelimitedText(const QString& Value)
{
    const QChar delimiter = Delimiter();
    const QChar quote = QuoteChar();
    const bool strict = StrictDelimiter();
    // The text ends at its first NUL, as the zero-terminated form it mirrors does.
    QString text = Value;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Outside strict mode, blanks around items are skipped and also end an unquoted item, so "a
    // b,c" reads as a, b and c; strict mode keeps blanks as text.
    auto skipBlanks = [&] {
        if (!strict)
            while (p < n && IsBlank(text[p]))
                p = NextChar(text, p);
    };

    TUpdateScope scope(this);
    Clear();
    skipBlanks();
    while (p < n) {
        QString item;
        // A quote opens a quoted item only at the item's start; elsewhere it is ordinary text.
        if (!quote.isNull() && text[p] == quote) {
            item = ExtractQuoted(text, p, quote);
        } else {
            const qsizetype start = p;
            if (strict)
                while (p < n && text[p] != delimiter)
                    p = NextChar(text, p);
            else
                while (p < n && text[p].unicode() > ' ' && text[p] != delimiter)
                    p = NextChar(text, p);
            item = text.mid(start, p - start);
        }
        Add(item);
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // A delimiter as the last character stands for one more, empty item: "a," gives a and
            // an empty item.
            if (NextChar(text, p) >= n)
                Add(QString());
            // Stepping by NextChar keeps a combining mark after the delimiter with it, so the mark
            // is not read as the start of the next item.
            p = NextChar(text, p);
            skipBlanks();
        }
    }
}

namespace {
// Sets comma and double quote for one call and puts the previous settings back,
// also when the call throws.
class TCommaScope {
public:
    TCommaScope(QChar& Delimiter, QChar& Quote, unsigned& Defined)
        : m_delimiter(Delimiter),
          m_quote(Quote),
          m_defined(Defined),
          m_oldDelimiter(Delimiter),
          m_oldQuote(Quote),
          m_oldDefined(Defined)
    {
        // The fields are forced to comma and double quote without calling the setters. The
        // destructor writes back the old values and the old FDefined bits, so settings that were
        // unset stay unset after the call.
        Delimiter = QLatin1Char(',');
        Quote = QLatin1Char('"');
        Defined |= TStrings_::sdDelimiter | TStrings_::sdQuoteChar;
    }
    ~TCommaScope()
    {
        m_delimiter = m_oldDelimiter;
        m_quote = m_oldQuote;
        m_defined = m_oldDefined;
    }
    TCommaScope(const TCommaScope&) = delete;
    TCommaScope& operator=(const TCommaScope&) = delete;

private:
    QChar& m_delimiter;
    QChar& m_quote;
    unsigned& m_defined;
    QChar m_oldDelimiter;
    QChar m_oldQuote;
    unsigned m_oldDefined;
};
}  // namespace

QString TStrings_::CommaText() const
{
    // CommaText always uses comma and double quote, whatever Delimiter and QuoteChar hold, while
    // StrictDelimiter keeps its own value; the scope restores both once DelimitedText returns.
    TCommaScope scope(FDelimiter, FQuoteChar, FDefined);
    return DelimitedText();
}

void TStrings_::SetCommaText(const QString& Value)
{
    TCommaScope scope(FDelimiter, FQuoteChar, FDefined);
    SetDelimitedText(Value);
}

// ------------------------------------------------ encodings, streams, files

void TStrings_::SetDefaultEncoding(const TEncoding& Value)
{
    // A null encoding is stored as the locale's ANSI encoding.
    FDefaultEncoding = Value.IsNull() ? TEncoding::ANSI() : Value;
}

void TStrings_::AssignEncoding(const TEncoding& Value) { FEncoding = Value.IsNull() ? TEncoding::ANSI() : Value; }

// A null encoding asks LoadFromStream to detect the encoding from a byte order mark.
void TStrings_::LoadFromFile(const QString& FileName) { LoadFromFile(FileName, TEncoding()); }

void TStrings_::LoadFromFile(const QString& FileName, const TEncoding& Encoding)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("无法打开文件“%1”：%2").arg(FileName, file.errorString()));
    LoadFromStream(&file, Encoding);
}

void TStrings_::LoadFromStream(QIODevice* Stream) { LoadFromStream(Stream, TEncoding()); }

void TStrings_::LoadFromStream(QIODevice* Stream, const TEncoding& Encoding)
{
    if (!Stream || !Stream->isReadable())
        throw Exception(QStringLiteral("无法读取数据流"));
    TUpdateScope scope(this);
    // The whole stream is read at once and decoded as one piece, so no character is ever split
    // between reads.
    const QByteArray bytes = Stream->readAll();
    TEncoding encoding = Encoding;
    qsizetype skip = 0;
    if (encoding.IsNull()) {
        // The marks are tried as UTF-8, then UTF-16LE, then UTF-16BE; the first match sets the
        // encoding and is cut off before decoding. When none matches, the default encoding decodes
        // all the bytes.
        for (const TEncoding& candidate : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
            if (bytes.startsWith(candidate.Preamble())) {
                encoding = candidate;
                skip = candidate.Preamble().size();
                break;
            }
        }
        if (encoding.IsNull())
            encoding = FDefaultEncoding;
    } else {
        const QByteArray preamble = encoding.Preamble();
        // A given encoding's own mark is skipped when present; a mark belonging to another
        // encoding stays and is decoded as text.
        if (!preamble.isEmpty() && bytes.startsWith(preamble))
            skip = preamble.size();
    }
    // The encoding used is remembered in FEncoding, so SaveToFile and SaveToStream called without
    // an encoding write the list back in it.
    AssignEncoding(encoding);
    SetTextStr(encoding.Decode(QByteArrayView(bytes).sliced(skip)));
}

void TStrings_::SaveToFile(const QString& FileName) const { SaveToFile(FileName, FEncoding); }

void TStrings_::SaveToFile(const QString& FileName, const TEncoding& Encoding) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("无法创建文件“%1”：%2").arg(FileName, file.errorString()));
    SaveToStream(&file, Encoding);
    // The flush is checked so that a failure to write buffered bytes raises an error instead of
    // being lost when the file closes.
    if (!file.flush())
        throw Exception(QStringLiteral("写入文件“%1”失败：%2").arg(FileName, file.errorString()));
}

void TStrings_::SaveToStream(QIODevice* Stream) const { SaveToStream(Stream, FEncoding); }

void TStrings_::SaveToStream(QIODevice* Stream, const TEncoding& Encoding) const
{
    // A null encoding here falls back to the default encoding, not to FEncoding.
    const TEncoding encoding = Encoding.IsNull() ? FDefaultEncoding : Encoding;
    QByteArray bytes;
    // The mark is written only when FWriteBOM is set; an encoding without a preamble adds nothing.
    if (FWriteBOM)
        bytes = encoding.Preamble();
    bytes += encoding.Encode(GetTextStr());
    WriteAll(Stream, bytes);
}
