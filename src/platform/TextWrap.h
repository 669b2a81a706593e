#pragma once
#include <QFontMetrics>
#include <QString>
#include <QStringList>

// Lines of at most `width` pixels, broken only at blanks, after dashes and at the text's own
// line breaks (CR LF, LF or CR), so that words (and CJK phrases such as 商品出库(销售)) stay whole.
// Blanks at the ends of a line are dropped; one final line break adds no empty line.
// A word wider than `width` gets a line of its own; *fits is false then.
QStringList WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int width, bool* fits = nullptr);
