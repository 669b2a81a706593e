// TStringPointerList text forms: line text, delimited text and loading bytes in an encoding.
#include "FuzzSupport.h"
#include "UStringPointerList.h"

#include <QBuffer>
#include <QStringDecoder>

namespace {
QStringList items(const TStrings_& l) { return l.ToStringArray(); }

// Line text: no item holds a break, and the text read back gives the same items.
void lines(FuzzedDataProvider& in)
{
    TStringPointerList list;
    const int lb = in.ConsumeIntegralInRange(0, 3);
    if (lb == 1)
        list.SetLineBreak(QStringLiteral("\n"));
    else if (lb == 2)
        list.SetLineBreak(QStringLiteral("|"));
    else if (lb == 3)
        list.SetLineBreak(QString());
    const QString text = Fuzz::RestText(in);
    list.SetText(text);
    const QStringList got = items(list);
    if (lb == 0)
        for (const QString& s : got)
            Fuzz::Check(!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')), "a line holds a line break");
    if (lb != 3) {
        TStringPointerList back;
        back.SetLineBreak(list.LineBreak());
        back.SetText(list.Text());
        Fuzz::Check(items(back) == got, "line text does not read back", Fuzz::Quoted(text));
    }
}

// Delimited text: what was read, written and read again, is the same list.
void delimited(FuzzedDataProvider& in)
{
    TStringPointerList list;
    const QChar delimiters[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('|'), QChar(0x3001)};
    const QChar quotes[] = {QLatin1Char('"'), QLatin1Char('\''), QChar(0)};
    list.SetDelimiter(delimiters[in.ConsumeIntegralInRange(0, 3)]);
    const QChar quote = quotes[in.ConsumeIntegralInRange(0, 2)];
    list.SetQuoteChar(quote);
    list.SetStrictDelimiter(in.ConsumeBool());
    const QString text = Fuzz::RestText(in);
    list.SetDelimitedText(text);
    const QStringList got = items(list);
    for (const QString& s : got)
        Fuzz::Check(!s.contains(QChar(0)), "an item holds the NUL that ends the text");
    if (quote.isNull())
        return;  // without a quote an item cannot hold the delimiter: no way back
    // An item beginning with a combining mark cannot come back unquoted: the mark is stepped
    // over with the delimiter before it, as one character.
    for (const QString& s : got)
        if (!s.isEmpty() && s.at(0).isMark())
            return;
    const QString written = list.DelimitedText();
    TStringPointerList back;
    back.SetDelimiter(list.Delimiter());
    back.SetQuoteChar(quote);
    back.SetStrictDelimiter(list.StrictDelimiter());
    back.SetDelimitedText(written);
    Fuzz::Check(items(back) == got, "delimited text does not read back",
                Fuzz::Quoted(text) + QStringLiteral("\n") + Fuzz::Quoted(written) + QStringLiteral("\n") +
                    Fuzz::Quoted(items(back).join(QLatin1Char('|'))) + QStringLiteral(" vs ") +
                    Fuzz::Quoted(got.join(QLatin1Char('|'))));
}

// Loading bytes: every byte is accounted for. Bytes the encoding cannot read, a character cut
// off at the end included, give replacement characters rather than vanish.
void load(FuzzedDataProvider& in)
{
    const int which = in.ConsumeIntegralInRange(0, 5);
    const TEncoding encodings[] = {TEncoding(),          TEncoding::UTF8(),
                                   TEncoding::Unicode(), TEncoding::BigEndianUnicode(),
                                   TEncoding::Latin1(),  TEncoding::FromName("GBK")};
    const TEncoding given = encodings[which];
    QByteArray bytes = Fuzz::Bytes(in.ConsumeRemainingBytesAsString());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TStringPointerList list;
    list.LoadFromStream(&buffer, given);
    const TEncoding used = list.Encoding();
    QByteArray payload = bytes;
    if (!used.Preamble().isEmpty() && payload.startsWith(used.Preamble()))
        payload.remove(0, used.Preamble().size());
    const QString text = list.ToStringArray().join(QLatin1Char('\n'));
    if (used == TEncoding::Latin1() || used.Name() == "GBK")
        return;  // Latin-1 reads every byte; the GBK converter is checked by its unit test
    const auto encoding = used == TEncoding::Unicode()            ? QStringConverter::Utf16LE
                          : used == TEncoding::BigEndianUnicode() ? QStringConverter::Utf16BE
                                                                  : QStringConverter::Utf8;
    QStringDecoder strict(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString whole = strict.decode(payload);
    if (strict.hasError())
        Fuzz::Check(text.contains(QChar(QChar::ReplacementCharacter)), "unreadable bytes vanished on loading");
    if (!whole.contains(QLatin1Char('\r')) && !whole.contains(QLatin1Char('\n')))
        Fuzz::Check(text == whole, "a text without line breaks did not load as itself",
                    Fuzz::Quoted(text) + QStringLiteral(" vs ") + Fuzz::Quoted(whole));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        lines(in);
        break;
    case 1:
        delimited(in);
        break;
    default:
        load(in);
        break;
    }
    return 0;
}
