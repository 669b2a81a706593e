// FormatTemplate against a reference written from its documented rules with a regular expression.
#include "FuzzSupport.h"
#include "Exception.h"
#include "SqlFormat.h"

#include <QRegularExpression>
#include <QVariantList>
#include <limits>
#include <optional>

namespace {
// "%%", "%N:s", "%N:d", "%s", "%d" (s and d in either case, N ASCII digits); any other "%" is itself.
std::optional<QString> reference(const QString& fmt, const QVariantList& args)
{
    static const QRegularExpression spec(QStringLiteral("%(?:(%)|(?:([0-9]+):)?([sSdD]))"));
    // Matched on an ASCII shadow of the template: only ASCII characters take part in a placeholder,
    // and the shadow cannot hold broken surrogates that the expression engine would refuse.
    QString shadow = fmt;
    for (QChar& c : shadow)
        if (c.unicode() > 0x7F)
            c = QChar(1);
    QString out;
    qsizetype next = 0;
    qsizetype at = 0;
    while (at < fmt.size()) {
        const QRegularExpressionMatch m =
            spec.match(shadow, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            out += fmt.at(at++);
            continue;
        }
        at = m.capturedEnd();
        if (m.hasCaptured(1)) {
            out += QLatin1Char('%');
            continue;
        }
        qsizetype index = next;
        if (m.hasCaptured(2)) {
            QString digits = m.captured(2);
            while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                digits.remove(0, 1);
            index = digits.size() > 9 ? std::numeric_limits<qsizetype>::max() : digits.toLongLong();
        }
        if (index >= args.size())
            return std::nullopt;
        const QVariant& a = args.at(index);
        out += m.captured(3).toLower() == QLatin1String("d") ? QString::number(a.toLongLong()) : a.toString();
        next = index + 1;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    QVariantList args;
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        if (in.ConsumeBool())
            args << QVariant(in.ConsumeIntegral<qint64>());
        else
            args << Fuzz::Text(in, 24);
    }
    const QString fmt = Fuzz::RestText(in);

    std::optional<QString> got;
    try {
        got = FormatTemplate(fmt, args);
    } catch (const Exception&) {
    }
    const std::optional<QString> want = reference(fmt, args);
    if (got != want)
        Fuzz::Fail("FormatTemplate differs from the reference",
                   QStringLiteral("fmt %1\ngot  %2\nwant %3")
                       .arg(Fuzz::Quoted(fmt), got ? Fuzz::Quoted(*got) : QStringLiteral("(raised)"),
                            want ? Fuzz::Quoted(*want) : QStringLiteral("(raised)")));
    return 0;
}
