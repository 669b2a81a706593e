#include "UStringPointerList.h"

#include "Exception.h"

#include <QCollator>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <exception>
#include <new>

#ifndef Q_OS_WIN
#include <langinfo.h>
#include <locale.h>
#endif

namespace {

const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SListCapacityError = "List capacity out of bounds (%d)";

// The code page of the user's locale; empty where Qt's System converter already is it.
QByteArray LocaleCodeset()
{
#ifdef Q_OS_WIN
    return {};
#else
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!loc)
        return {};
    QByteArray codeset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return codeset;
#endif
}

bool IsUtf8OrAscii(const QByteArray& Codeset)
{
    const QByteArray c = Codeset.toUpper();
    return c.isEmpty() || c == "UTF-8" || c == "UTF8" || c == "ANSI_X3.4-1968" || c == "ASCII"
        || c == "US-ASCII";
}

// Keeps the list inside one BeginUpdate/EndUpdate even when an operation throws.
class TUpdateScope {
public:
    explicit TUpdateScope(TStrings_* Strings) : m_strings(Strings), m_uncaught(std::uncaught_exceptions())
    {
        m_strings->BeginUpdate();
    }
    ~TUpdateScope() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_uncaught) {
            // Already unwinding: a change handler must not turn this into terminate().
            try {
                m_strings->EndUpdate();
            } catch (...) {
            }
        } else {
            m_strings->EndUpdate();
        }
    }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TStrings_* m_strings;
    int m_uncaught;
};

// One character step: a surrogate pair is one character, and combining marks
// that follow belong to the character before them.
qsizetype NextChar(const QString& S, qsizetype P)
{
    const qsizetype n = S.size();
    if (P >= n)
        return n;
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
    while (P < n) {
        const qsizetype w = width(P, code);
        if (!QChar::isMark(code))
            break;
        P += w;
    }
    return P;
}

bool IsBlank(QChar C)
{
    return C.unicode() >= 1 && C.unicode() <= ' ';
}

// Reads a quoted item starting at the opening quote; doubled quotes stand for one.
QString ExtractQuoted(const QString& Text, qsizetype& P, QChar Quote)
{
    QString result;
    ++P;
    const qsizetype n = Text.size();
    while (P < n) {
        const qsizetype q = Text.indexOf(Quote, P);
        if (q < 0) {
            result += QStringView(Text).mid(P);
            P = n;
            break;
        }
        result += QStringView(Text).mid(P, q - P);
        P = q + 1;
        if (P < n && Text[P] == Quote) {
            result += Quote;
            ++P;
        } else {
            break;
        }
    }
    return result;
}

const QCollator& Collator(bool CaseSensitive)
{
    // One per thread: QCollator initialises lazily and is not safe to share.
    thread_local const QCollator sensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local const QCollator insensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return CaseSensitive ? sensitive : insensitive;
}

void WriteAll(QIODevice* Stream, const QByteArray& Bytes)
{
    if (!Stream || Stream->write(Bytes) != Bytes.size())
        throw Exception(QStringLiteral("写入数据流失败：%1").arg(Stream ? Stream->errorString() : QString()));
}

} // namespace

// ---------------------------------------------------------------- TEncoding

TEncoding TEncoding::ANSI()
{
    static const TEncoding ansi = [] {
        TEncoding e;
        e.m_valid = true;
        e.m_label = "ANSI";
        const QByteArray codeset = LocaleCodeset();
        if (!IsUtf8OrAscii(codeset) && QStringDecoder(codeset.constData()).isValid())
            e.m_codec = codeset;
        else
            e.m_builtin = QStringConverter::System;
        return e;
    }();
    return ansi;
}

TEncoding TEncoding::UTF8()
{
    TEncoding e;
    e.m_valid = true;
    e.m_builtin = QStringConverter::Utf8;
    e.m_label = "UTF-8";
    e.m_preamble = QByteArray("\xEF\xBB\xBF", 3);
    return e;
}

TEncoding TEncoding::Unicode()
{
    TEncoding e;
    e.m_valid = true;
    e.m_builtin = QStringConverter::Utf16LE;
    e.m_label = "UTF-16LE";
    e.m_preamble = QByteArray("\xFF\xFE", 2);
    return e;
}

TEncoding TEncoding::BigEndianUnicode()
{
    TEncoding e;
    e.m_valid = true;
    e.m_builtin = QStringConverter::Utf16BE;
    e.m_label = "UTF-16BE";
    e.m_preamble = QByteArray("\xFE\xFF", 2);
    return e;
}

TEncoding TEncoding::Latin1()
{
    TEncoding e;
    e.m_valid = true;
    e.m_builtin = QStringConverter::Latin1;
    e.m_label = "ISO-8859-1";
    return e;
}

TEncoding TEncoding::FromName(const QByteArray& Name, const QByteArray& Preamble)
{
    TEncoding e;
    if (Name.isEmpty() || !QStringDecoder(Name.constData()).isValid())
        return e;
    e.m_valid = true;
    e.m_codec = Name;
    e.m_label = Name;
    e.m_preamble = Preamble;
    return e;
}

QString TEncoding::Decode(QByteArrayView Bytes) const
{
    if (!m_valid)
        return ANSI().Decode(Bytes);
    // Marks are handled by the list, so an initial U+FEFF is kept as text. The bytes are all
    // there is: a character cut off at the end must become a replacement character, where a
    // decoder waiting for more would drop it.
    // A name may stand for a built-in converter too ("UTF-16LE"), which the line feeds below
    // would not push a cut-off character out of.
    const auto builtin = m_builtin ? m_builtin : QStringConverter::encodingForName(m_codec.constData());
    if (builtin) {
        QStringDecoder decoder(*builtin, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        return decoder.decode(Bytes);
    }
    // The library's converters keep a cut-off character even when told there is no more. Line
    // feeds after the bytes push it out (as replacement; a four-byte form may need several), and
    // everything from the first of them on is dropped again.
    QStringDecoder decoder(m_codec.constData(), QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(Bytes);
    const QString tail = decoder.decode(QByteArrayView("\n\n\n\n", 4));
    const qsizetype lf = tail.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        text += QStringView(tail).left(lf);
    return text;
}

QByteArray TEncoding::Encode(QStringView Text) const
{
    if (!m_valid)
        return ANSI().Encode(Text);
    QStringEncoder encoder = m_builtin ? QStringEncoder(*m_builtin) : QStringEncoder(m_codec.constData());
    return encoder.encode(Text);
}

// ---------------------------------------------------------------- enumerator

bool TStrings_Enumerator::MoveNext()
{
    if (FIndex < FStrings->Count() - 1) {
        ++FIndex;
        return true;
    }
    return false;
}

QString TStrings_Enumerator::Current() const
{
    return FStrings->Get(FIndex);
}

// ---------------------------------------------------------------- TStrings_

TStrings_::TStrings_() : FDefaultEncoding(TEncoding::ANSI()) {}

TStrings_::~TStrings_() = default;

void TStrings_::Error(const char* Message, int Data)
{
    throw Exception(QString::asprintf(Message, Data));
}

void TStrings_::Error(const char* Message)
{
    throw Exception(QString::fromLatin1(Message));
}

int TStrings_::LocaleCompareText(const QString& S1, const QString& S2)
{
    return Collator(false).compare(S1, S2);
}

int TStrings_::LocaleCompareStr(const QString& S1, const QString& S2)
{
    return Collator(true).compare(S1, S2);
}

int TStrings_::GetCapacity() const
{
    return Count();
}

void* TStrings_::GetObject(int) const
{
    return nullptr;
}

void TStrings_::Put(int Index, const QString& S)
{
    void* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
}

void TStrings_::PutObject(int, void*) {}

void TStrings_::SetCapacity(int) {}

void TStrings_::UpdateStateChanged(bool) {}

int TStrings_::CompareKeys(const QString& S1, const QString& S2) const
{
    return LocaleCompareText(S1, S2);
}

int TStrings_::Add(const QString& S)
{
    const int index = Count();
    Insert(index, S);
    return index;
}

int TStrings_::AddObject(const QString& S, void* AObject)
{
    const int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings_::InsertObject(int Index, const QString& S, void* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings_::BeginUpdate()
{
    // Notify before counting, so the list still reports the change that starts.
    if (FUpdateCount == 0)
        UpdateStateChanged(true);
    ++FUpdateCount;
}

void TStrings_::EndUpdate()
{
    if (FUpdateCount <= 0)
        return; // an unmatched EndUpdate must not leave the count negative
    --FUpdateCount;
    if (FUpdateCount == 0)
        UpdateStateChanged(false);
}

void TStrings_::AddStrings(const TStrings_& Strings)
{
    TUpdateScope scope(this);
    if (&Strings == this) {
        // Adding to itself would read items it has just shifted.
        const QStringList strings = ToStringArray();
        const QList<void*> objects = ToObjectArray();
        for (qsizetype i = 0; i < strings.size(); ++i)
            AddObject(strings[i], objects[i]);
        return;
    }
    const int count = Strings.Count();
    for (int i = 0; i < count; ++i)
        AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TStrings_::AddStrings(const QStringList& Strings)
{
    TUpdateScope scope(this);
    for (const QString& s : Strings)
        Add(s);
}

void TStrings_::AddStrings(const QStringList& Strings, const QList<void*>& Objects)
{
    if (Strings.size() != Objects.size())
        throw Exception(QStringLiteral("Length of Strings and Objects arrays must be equal"));
    for (qsizetype i = 0; i < Strings.size(); ++i)
        AddObject(Strings[i], Objects[i]);
}

void TStrings_::Assign(const TStrings_& Source)
{
    if (&Source == this)
        return; // clearing first would lose the items
    TUpdateScope scope(this);
    Clear();
    FDefaultEncoding = Source.FDefaultEncoding;
    FDefined = Source.FDefined;
    FEncoding = Source.FEncoding;
    FNameValueSeparator = Source.FNameValueSeparator;
    FQuoteChar = Source.FQuoteChar;
    FDelimiter = Source.FDelimiter;
    FLineBreak = Source.FLineBreak;
    FStrictDelimiter = Source.FStrictDelimiter;
    FWriteBOM = Source.FWriteBOM;
    AddStrings(Source);
}

bool TStrings_::Equals(const TStrings_& Strings) const
{
    const int count = Count();
    if (count != Strings.Count())
        return false;
    for (int i = 0; i < count; ++i)
        if (Get(i) != Strings.Get(i))
            return false;
    return true;
}

void TStrings_::Exchange(int Index1, int Index2)
{
    TUpdateScope scope(this);
    const QString s = Get(Index1);
    void* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
}

void TStrings_::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // Both indexes are checked first: failing after the delete would lose the item.
    const int count = Count();
    if (CurIndex < 0 || CurIndex >= count)
        Error(SListIndexError, CurIndex);
    if (NewIndex < 0 || NewIndex >= count)
        Error(SListIndexError, NewIndex);
    TUpdateScope scope(this);
    const QString s = Get(CurIndex);
    void* o = GetObject(CurIndex);
    PutObject(CurIndex, nullptr);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
}

int TStrings_::IndexOf(const QString& S) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (CompareKeys(Get(i), S) == 0)
            return i;
    return -1;
}

int TStrings_::IndexOfName(const QString& Name) const
{
    const QChar sep = NameValueSeparator();
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        const QString s = Get(i);
        const qsizetype p = s.indexOf(sep);
        if (p >= 0 && CompareKeys(s.left(p), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings_::IndexOfObject(const void* AObject) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

QString TStrings_::GetName(int Index) const
{
    const QString s = Get(Index);
    const qsizetype p = s.indexOf(NameValueSeparator());
    return p >= 0 ? s.left(p) : QString();
}

QString TStrings_::GetValue(const QString& Name) const
{
    const int i = IndexOfName(Name);
    return i >= 0 ? GetValueFromIndex(i) : QString();
}

void TStrings_::SetValue(const QString& Name, const QString& Value)
{
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString item = Name + NameValueSeparator() + Value;
    // A new pair is added whole, so a sorted list places it and keeps no blank item.
    if (i < 0)
        Add(item);
    else
        Put(i, item);
}

QString TStrings_::GetValueFromIndex(int Index) const
{
    if (Index < 0)
        return QString();
    const QString s = Get(Index);
    const qsizetype p = s.indexOf(NameValueSeparator());
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStrings_::SetValueFromIndex(int Index, const QString& Value)
{
    if (Value.isEmpty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    if (Index < 0)
        Add(NameValueSeparator() + Value);
    else
        Put(Index, GetName(Index) + NameValueSeparator() + Value);
}

QStringList TStrings_::ToStringArray() const
{
    QStringList result;
    const int count = Count();
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(Get(i));
    return result;
}

QList<void*> TStrings_::ToObjectArray() const
{
    QList<void*> result;
    const int count = Count();
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(GetObject(i));
    return result;
}

// ------------------------------------------------ delimiter settings

QChar TStrings_::Delimiter() const
{
    if (!(FDefined & sdDelimiter)) {
        FDelimiter = QLatin1Char(',');
        FDefined |= sdDelimiter;
    }
    return FDelimiter;
}

void TStrings_::SetDelimiter(QChar Value)
{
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
    TUpdateScope scope(this);
    Clear();
    const QString lineBreak = LineBreak();
    const qsizetype n = Value.size();
    qsizetype p = 0;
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
        if (n > 0)
            Add(Value);
    } else {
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
    auto result = std::make_unique<char16_t[]>(size_t(text.size()) + 1);
    std::memcpy(result.get(), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    result[size_t(text.size())] = 0;
    return result;
}

void TStrings_::SetText(const char16_t* Text)
{
    SetTextStr(Text ? QString::fromUtf16(Text) : QString());
}

QString TStrings_::DelimitedText() const
{
    const QChar delimiter = Delimiter();
    const QChar quote = QuoteChar();
    const bool strict = StrictDelimiter();
    const int count = Count();
    if (count == 1 && Get(0).isEmpty())
        return quote.isNull() ? QString() : QString(2, quote);
    QString result;
    for (int i = 0; i < count; ++i) {
        QString s = Get(i);
        if (!quote.isNull()) {
            bool needsQuote = false;
            for (QChar c : std::as_const(s)) {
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
            if (NextChar(text, p) >= n)
                Add(QString());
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
        : m_delimiter(Delimiter), m_quote(Quote), m_defined(Defined), m_oldDelimiter(Delimiter),
          m_oldQuote(Quote), m_oldDefined(Defined)
    {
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
} // namespace

QString TStrings_::CommaText() const
{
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
    FDefaultEncoding = Value.IsNull() ? TEncoding::ANSI() : Value;
}

void TStrings_::AssignEncoding(const TEncoding& Value)
{
    FEncoding = Value.IsNull() ? TEncoding::ANSI() : Value;
}

void TStrings_::LoadFromFile(const QString& FileName)
{
    LoadFromFile(FileName, TEncoding());
}

void TStrings_::LoadFromFile(const QString& FileName, const TEncoding& Encoding)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("无法打开文件“%1”：%2").arg(FileName, file.errorString()));
    LoadFromStream(&file, Encoding);
}

void TStrings_::LoadFromStream(QIODevice* Stream)
{
    LoadFromStream(Stream, TEncoding());
}

void TStrings_::LoadFromStream(QIODevice* Stream, const TEncoding& Encoding)
{
    if (!Stream || !Stream->isReadable())
        throw Exception(QStringLiteral("无法读取数据流"));
    TUpdateScope scope(this);
    const QByteArray bytes = Stream->readAll();
    TEncoding encoding = Encoding;
    qsizetype skip = 0;
    if (encoding.IsNull()) {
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
        if (!preamble.isEmpty() && bytes.startsWith(preamble))
            skip = preamble.size();
    }
    AssignEncoding(encoding);
    SetTextStr(encoding.Decode(QByteArrayView(bytes).sliced(skip)));
}

void TStrings_::SaveToFile(const QString& FileName) const
{
    SaveToFile(FileName, FEncoding);
}

void TStrings_::SaveToFile(const QString& FileName, const TEncoding& Encoding) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("无法创建文件“%1”：%2").arg(FileName, file.errorString()));
    SaveToStream(&file, Encoding);
    if (!file.flush())
        throw Exception(QStringLiteral("写入文件“%1”失败：%2").arg(FileName, file.errorString()));
}

void TStrings_::SaveToStream(QIODevice* Stream) const
{
    SaveToStream(Stream, FEncoding);
}

void TStrings_::SaveToStream(QIODevice* Stream, const TEncoding& Encoding) const
{
    const TEncoding encoding = Encoding.IsNull() ? FDefaultEncoding : Encoding;
    QByteArray bytes;
    if (FWriteBOM)
        bytes = encoding.Preamble();
    bytes += encoding.Encode(GetTextStr());
    WriteAll(Stream, bytes);
}

// ---------------------------------------------------------------- TStringPointerList

// Items are shifted with memmove: QString is relocatable, and the slots beyond the
// count always hold empty items that own nothing.
static_assert(QTypeInfo<QString>::isRelocatable);

TStringPointerList::TStringPointerList() = default;

TStringPointerList::TStringPointerList(bool OwnsObjects) : FOwnsObject(OwnsObjects) {}

TStringPointerList::~TStringPointerList()
{
    FOnChange = nullptr;
    FOnChanging = nullptr;
    FCount = 0;
    FCapacity = 0;
}

void TStringPointerList::Assign(const TStrings_& Source)
{
    if (&Source == this)
        return;
    if (auto* list = dynamic_cast<const TStringPointerList*>(&Source)) {
        FCaseSensitive = list->FCaseSensitive;
        FDuplicates = list->FDuplicates;
        FSorted = list->FSorted;
    }
    TStrings_::Assign(Source);
}

void TStringPointerList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
}

QString TStringPointerList::Get(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FString;
}

void* TStringPointerList::GetObject(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FObject;
}

void TStringPointerList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < FCount)
        Error(SListCapacityError, NewCapacity);
    if (NewCapacity == FCapacity)
        return;
    ResizeListStorage(FList, FCapacity, NewCapacity);
}

void TStringPointerList::Grow()
{
    SetCapacity(FCapacity + ListGrowDelta(FCapacity));
}

void TStringPointerList::Put(int Index, const QString& S)
{
    if (FSorted)
        Error(SSortedListError);
    CheckIndex(Index);
    FireChanging();
    FList[size_t(Index)].FString = S;
    FireChange();
}

void TStringPointerList::PutObject(int Index, void* AObject)
{
    CheckIndex(Index);
    FireChanging();
    FList[size_t(Index)].FObject = AObject;
    FireChange();
}

void TStringPointerList::UpdateStateChanged(bool Updating)
{
    if (Updating)
        FireChanging();
    else
        FireChange();
}

void TStringPointerList::FireChange()
{
    if (UpdateCount() == 0 && FOnChange)
        FOnChange(this);
}

void TStringPointerList::FireChanging()
{
    if (UpdateCount() == 0 && FOnChanging)
        FOnChanging(this);
}

int TStringPointerList::CompareKeys(const QString& S1, const QString& S2) const
{
    return FCaseSensitive ? LocaleCompareStr(S1, S2) : LocaleCompareText(S1, S2);
}

bool TStringPointerList::Find(const QString& S, int& Index) const
{
    bool found = false;
    int low = 0;
    int high = FCount - 1;
    while (low <= high) {
        const int i = (low + high) >> 1;
        const int c = CompareKeys(FList[size_t(i)].FString, S);
        if (c < 0) {
            low = i + 1;
        } else {
            high = i - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    low = i;
            }
        }
    }
    Index = low;
    return found;
}

int TStringPointerList::Add(const QString& S)
{
    return AddObject(S, nullptr);
}

int TStringPointerList::AddObject(const QString& S, void* AObject)
{
    int index = FCount;
    if (FSorted && Find(S, index)) {
        switch (FDuplicates) {
        case dupIgnore:
            return index;
        case dupError:
            Error(SDuplicateString);
        case dupAccept:
            break;
        }
    }
    InsertAt(index, S, AObject);
    return index;
}

void TStringPointerList::InsertAt(int Index, const QString& S, void* AObject)
{
    FireChanging();
    if (FCount == FCapacity)
        Grow();
    TStringPointerItem* items = FList.data();
    if (Index < FCount)
        std::memmove(static_cast<void*>(items + Index + 1), static_cast<const void*>(items + Index),
                     size_t(FCount - Index) * sizeof(TStringPointerItem));
    // The old bytes of this slot now live one further up; construct over them.
    new (items + Index) TStringPointerItem{S, AObject};
    ++FCount;
    FireChange();
}

void TStringPointerList::Insert(int Index, const QString& S)
{
    InsertObject(Index, S, nullptr);
}

void TStringPointerList::InsertObject(int Index, const QString& S, void* AObject)
{
    if (FSorted)
        Error(SSortedListError);
    if (Index < 0 || Index > FCount)
        Error(SListIndexError, Index);
    InsertAt(Index, S, AObject);
}

void TStringPointerList::Delete(int Index)
{
    CheckIndex(Index);
    FireChanging();
    TStringPointerItem* items = FList.data();
    items[Index].~TStringPointerItem(); // the string goes, the pointer is only dropped
    --FCount;
    if (Index < FCount)
        std::memmove(static_cast<void*>(items + Index), static_cast<const void*>(items + Index + 1),
                     size_t(FCount - Index) * sizeof(TStringPointerItem));
    new (items + FCount) TStringPointerItem();
    FireChange();
}

void TStringPointerList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    FireChanging();
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
    FireChange();
}

void TStringPointerList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex != NewIndex && FSorted)
        Error(SSortedListError);
    TStrings_::Move(CurIndex, NewIndex);
}

void TStringPointerList::Clear()
{
    if (FCount == 0)
        return;
    FireChanging();
    FCount = 0;
    std::vector<TStringPointerItem>().swap(FList);
    FCapacity = 0;
    FireChange();
}

int TStringPointerList::IndexOf(const QString& S) const
{
    if (FSorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < FCount; ++i)
        if (CompareKeys(FList[size_t(i)].FString, S) == 0)
            return i;
    return -1;
}

void TStringPointerList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    if (Value)
        Sort(); // still unsorted here, so the sort runs
    FSorted = Value;
}

void TStringPointerList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        SetSorted(false);
        SetSorted(true);
    }
}

void TStringPointerList::Sort()
{
    CustomSort([](TStringPointerList* List, int Index1, int Index2) {
        return List->CompareKeys(List->FList[size_t(Index1)].FString, List->FList[size_t(Index2)].FString);
    });
}

void TStringPointerList::CustomSort(const TStringPointerListSortCompare& Compare)
{
    if (FSorted || FCount < 2)
        return;
    FireChanging();
    SortRange(0, FCount - 1, Compare);
    FireChange();
}

void TStringPointerList::SortRange(int L, int R, const TStringPointerListSortCompare& Compare)
{
    ListQuickSort(
        L, R, [&](int i, int p) { return Compare(this, i, p); },
        [&](int i, int j) { std::swap(FList[size_t(i)], FList[size_t(j)]); });
}
