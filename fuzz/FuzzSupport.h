#pragma once
// Shared by the fuzz targets: texts from the fuzzer's bytes and invariant checks that stop the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Fuzz {

// Stops the run so libFuzzer keeps the input that broke the invariant.
[[noreturn]] inline void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void Check(bool ok, const char* what, const QString& detail = QString())
{
    if (!ok)
        Fail(what, detail);
}

inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

inline QString Utf16(const std::string& s)
{
    QString out(qsizetype(s.size() / 2), Qt::Uninitialized);
    std::memcpy(out.data(), s.data(), size_t(out.size()) * 2);
    return out;
}

// A text of at most maxLen bytes: mostly UTF-8, sometimes raw UTF-16 code units, so that lone
// surrogates and characters outside the BMP reach the code as well.
inline QString Text(FuzzedDataProvider& in, size_t maxLen)
{
    const bool utf16 = in.ConsumeBool();
    const std::string s = in.ConsumeRandomLengthString(maxLen);
    return utf16 ? Utf16(s) : QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The rest of the input as one text, in the same two forms.
inline QString RestText(FuzzedDataProvider& in)
{
    const bool utf16 = in.ConsumeBool();
    const std::string s = in.ConsumeRemainingBytesAsString();
    return utf16 ? Utf16(s) : QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline QString Quoted(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0xD800 && c.unicode() < 0xE000))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace Fuzz
