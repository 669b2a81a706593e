#pragma once
// Texts that try to change what a statement means, and a reader that splits a statement the way
// the server does (GBK, backslash escapes), so a test can tell that a typed or stored text stayed
// inside its quoted literal.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Injection {

enum Kind {
    GbkBackslash = 1,  // a GBK character whose second byte is 0x5C
    Quote = 2,
    Backslash = 4,
    Format = 8,  // template markers such as %0:s
    Nul = 16,
    LineBreak = 32,
    Long = 64,       // 64 KB
    Wildcard = 128,  // LIKE wildcards
    Comment = 256,   // comment markers and a second statement
};

struct Probe {
    QString name;
    QString text;
    int kinds;
};

// The characters whose GBK form is a lead byte followed by 0x5C, found with the client's own codec.
QStringList GbkBackslashChars();

// The shared table. Every probe is also meant to be tried after a valid value ("8001" + probe),
// where a reader that stops early would see only the valid part.
const QList<Probe>& Probes();

// A statement as the server's lexer splits it: everything outside literals as tokens, and the
// literals ('...' and "...") with their escapes resolved, as GBK bytes.
struct Shape {
    QStringList tokens;  // a literal shows as "<literal>"
    QList<QByteArray> literals;
    QString error;  // an unterminated literal or comment
};
Shape Lex(const QByteArray& gbk);
Shape Lex(const QString& statement);  // encoded as the gateway sends it

// Empty when `probed` has the same tokens as `harmless` and each of its literals is the harmless
// literal with `harmlessValue` replaced by `probeValue`; otherwise what differs.
QString CompareShape(const QString& harmless, const QString& probed, const QString& harmlessValue,
                     const QString& probeValue);

// A literal's bytes read back as text.
QString LiteralText(const QByteArray& literal);

// For messages: the text with control characters shown, cut to a readable length.
QString Printable(const QString& text, int max = 120);

}  // namespace Injection
