// The update list as the web server may send it: whatever the parser accepts, the version
// comparison must be able to read, since the check and the login dialog compare it later.
#include "Exception.h"
#include "FuzzSupport.h"
#include "PubFunc.h"
#include "update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString text = Fuzz::RestText(in);
    QString newest = QStringLiteral("stale"), minimum = QStringLiteral("stale");
    const bool valid = ParseUpdateList(text, newest, minimum);
    if (!valid) {
        Fuzz::Check(newest.isEmpty() && minimum.isEmpty(), "a refused list left versions behind");
        // Refused only for the list's own rules or an unreadable version.
        QString cleaned = text;
        cleaned.replace(QLatin1String("\r\n"), QLatin1String("\n")).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        if (text.size() > 3 && cleaned.startsWith(QLatin1String("VER"))) {
            bool raised = false;
            const QStringList lines = cleaned.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < qMin<qsizetype>(2, lines.size()); ++i) {
                // Compared with itself every piece is read: it raises when any piece is unreadable.
                const QString v = lines.at(i).mid(3);
                try {
                    CompareVersion(v, v);
                } catch (const Exception&) {
                    raised = true;
                }
            }
            // Readable, it may still ask for a minimum (none reads as 0) above its own newest version.
            const QString minimumText = lines.size() > 1 ? lines.at(1).mid(3) : QString();
            const bool minimumAbove =
                !raised && !lines.isEmpty() && CompareVersion(minimumText, lines.at(0).mid(3)) > 0;
            Fuzz::Check(raised || minimumAbove, "a list with readable versions refused", Fuzz::Quoted(text));
        }
        return 0;
    }
    Fuzz::Check(text.size() > 3, "a list of three characters or fewer accepted");
    Fuzz::Check(CompareVersion(minimum, newest) <= 0, "a minimum above the newest accepted", Fuzz::Quoted(text));
    for (const QString& v : {newest, minimum}) {
        Fuzz::Check(!v.contains(QLatin1Char(' ')) && !v.contains(QLatin1Char('\t')) && !v.contains(QLatin1Char('\n')),
                    "blank, tab or line break in a version", Fuzz::Quoted(v));
        try {
            CompareVersion(v, v);
            CompareVersion(QStringLiteral("1.0.0.20"), v);
        } catch (const Exception& e) {
            Fuzz::Fail("accepted version raises in the comparison", Fuzz::Quoted(v) + QLatin1Char(' ') + e.Message);
        }
    }
    return 0;
}
