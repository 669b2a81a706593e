/*
 * Replaces several patterns in a text one after another, each pass working on the result of the
 * pass before it.
 */
#include "TextReplace.h"

#include "Exception.h"

QString ReplaceMany(const QString& text, const QStringList& oldPatterns, const QStringList& newPatterns, int flags)
{
    if (oldPatterns.size() != newPatterns.size())
        throw Exception(QStringLiteral("Assertion failure (TextReplace.cpp)"));
    const Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString s = text;
    for (int i = 0; i < oldPatterns.size(); ++i) {
        if (oldPatterns.at(i).isEmpty())
            continue;
        // Because the passes chain, old patterns a, b with new patterns b, c turn "a" into "c".
        if (flags & rfReplaceAll) {
            s.replace(oldPatterns.at(i), newPatterns.at(i), cs);
        } else {
            const qsizetype at = s.indexOf(oldPatterns.at(i), 0, cs);
            if (at >= 0)
                s.replace(at, oldPatterns.at(i).size(), newPatterns.at(i));
        }
    }
    return s;
}
