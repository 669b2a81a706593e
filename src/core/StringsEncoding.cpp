#include "UStringPointerList.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifndef Q_OS_WIN
#include <langinfo.h>
#include <locale.h>
#endif

namespace {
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
    return c.isEmpty() || c == "UTF-8" || c == "UTF8" || c == "ANSI_X3.4-1968" || c == "ASCII" || c == "US-ASCII";
}
}  // namespace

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
