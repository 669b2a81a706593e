#pragma once
#include <QByteArray>
#include <QString>

// GBK <-> UTF-16 through tables built once from the platform's GBK converter.
// Decoding takes an all-ASCII fast path; characters GBK cannot hold encode as "?".
namespace Gbk {
QString Decode(const char* data, qsizetype len);
inline QString Decode(const QByteArray& b) { return Decode(b.constData(), b.size()); }
QByteArray Encode(const QString& text);
// Decoding that also turns a line feed not preceded by a carriage return into CR LF.
QString DecodeCrLf(const char* data, qsizetype len);
}  // namespace Gbk
