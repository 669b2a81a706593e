#include "TextWrap.h"

#include <QRegularExpression>

namespace {
struct Word {
    QString text;
    QString gap;  // the blanks before it in the text
};

// Words of one paragraph. A lone dash stays with the word before it, so a caption such as
// "各店销售计划 - 每日各商品" breaks after the dash, never before it.
QList<Word> wordsOf(const QString& paragraph)
{
    QList<Word> words;
    QString gap, cur;
    auto flush = [&] {
        if (cur.isEmpty())
            return;
        const bool loneDash = cur.count(QLatin1Char('-')) == cur.size();
        if (loneDash && !words.isEmpty())
            words.last().text += gap + cur;
        else
            words.append({cur, gap});
        gap.clear();
        cur.clear();
    };
    for (const QChar c : paragraph) {
        if (c == QLatin1Char(' ') || c == QChar(0x3000)) {
            flush();
            gap += c;
            continue;
        }
        cur += c;
        if (c == QLatin1Char('-') && cur.size() > 1)
            flush();  // "abc-def" may break after the dash
    }
    flush();
    return words;
}
}  // namespace

QStringList WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int width, bool* fits)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList paragraphs = text.split(lineBreak);
    if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    bool allFit = true;
    QStringList lines;
    for (const QString& p : paragraphs) {
        QString line;
        for (const Word& w : wordsOf(p)) {
            if (line.isEmpty()) {
                line = w.text;
            } else if (metrics.horizontalAdvance(line + w.gap + w.text) <= width) {
                line += w.gap + w.text;
            } else {
                lines << line;
                line = w.text;
            }
            if (metrics.horizontalAdvance(w.text) > width)
                allFit = false;
        }
        lines << line;
    }
    if (fits)
        *fits = allFit;
    return lines;
}
