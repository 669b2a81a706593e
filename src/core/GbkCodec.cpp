/*
 * Converts between GBK bytes and UTF-16 through two tables that are filled once, on first use, by
 * asking Qt's GBK decoder about every two-byte pair. Decoding keeps bytes below 0x80 as they are,
 * maps each valid lead/trail pair through the decode table and turns anything else into U+FFFD.
 * Encoding keeps ASCII, maps other units through the encode table and writes '?' where there is no
 * entry. Both directions first scan for all-ASCII input and, when they find it, return a Latin-1
 * copy without touching the tables.
 */
#include "GbkCodec.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct Tables {
    // Lead byte 0x81..0xFE, trail 0x40..0xFE; 0 = no character.
    char16_t decode[126][191] = {};
    // One GBK code per UTF-16 unit; 0 = none.
    quint16 encode[65536] = {};
};

const Tables& tables()
{
    // call_once makes concurrent first callers of Decode or Encode wait for a single build.
    static std::unique_ptr<Tables> t;
    static std::once_flag once;
    std::call_once(once, [] {
        t = std::make_unique<Tables>();
        QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
        // Without a GBK converter both tables stay zero, so every non-ASCII sequence then decodes
        // to U+FFFD and every non-ASCII unit encodes as '?'.
        if (!dec.isValid())
            return;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString s = dec.decode(QByteArrayView(pair, 2));
                // Pairs that the decoder rejects, splits into several units or maps to ASCII are
                // left at 0. ASCII is therefore never produced from two bytes, and its encoding
                // stays one byte.
                if (s.size() != 1 || s.at(0) == QChar::ReplacementCharacter || s.at(0).unicode() < 0x80)
                    continue;
                const char16_t u = s.at(0).unicode();
                t->decode[lead - 0x81][trail - 0x40] = u;
                // Several pairs may give the same unit. The first one in lead-then-trail order is
                // the one kept for encoding.
                if (!t->encode[u])
                    t->encode[u] = quint16((lead << 8) | trail);
            }
        }
    });
    return *t;
}

template <bool CrLf>
QString decodeImpl(const char* data, qsizetype len)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    // Most values are numbers and dates: plain ASCII with no line feeds.
    while (i < len && p[i] < 0x80 && (!CrLf || p[i] != '\n'))
        ++i;
    if (i == len)
        return QString::fromLatin1(data, len);

    // This is the worst case: one unit per byte, or two per byte with CrLf when every byte is a
    // lone LF.
    QString out(len * (CrLf ? 2 : 1), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    for (qsizetype k = 0; k < i; ++k)
        o[n++] = p[k];
    const Tables& t = tables();
    while (i < len) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // The previous input byte is checked, so an existing CR LF is copied unchanged.
            if (CrLf && c == '\n' && (i == 0 || p[i - 1] != '\r'))
                o[n++] = u'\r';
            o[n++] = c;
            ++i;
        } else if (c >= 0x81 && c <= 0xFE && i + 1 < len && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE) {
            const char16_t u = t.decode[c - 0x81][p[i + 1] - 0x40];
            o[n++] = u ? u : u'\uFFFD';
            i += 2;
        } else {
            o[n++] = u'\uFFFD';
            ++i;
        }
    }
    out.truncate(n);
    return out;
}

}  // namespace

namespace Gbk {

QString Decode(const char* data, qsizetype len) { return decodeImpl<false>(data, len); }

QString DecodeCrLf(const char* data, qsizetype len) { return decodeImpl<true>(data, len); }

QByteArray Encode(const QString& text)
{
    const qsizetype len = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    while (i < len && s[i] < 0x80)
        ++i;
    if (i == len)
        return text.toLatin1();
    // Each unit yields at most two bytes, so the output is cut down to n at the end.
    QByteArray out(len * 2, Qt::Uninitialized);
    char* o = out.data();
    qsizetype n = 0;
    for (qsizetype k = 0; k < i; ++k)
        o[n++] = char(s[k]);
    const Tables& t = tables();
    for (; i < len; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            o[n++] = char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(s[i + 1])) {
            o[n++] = '?';  // one "?" for the whole character
            ++i;
        } else if (const quint16 g = t.encode[u]) {
            o[n++] = char(g >> 8);
            o[n++] = char(g & 0xFF);
        } else {
            o[n++] = '?';
        }
    }
    out.truncate(n);
    return out;
}

}  // namespace Gbk
