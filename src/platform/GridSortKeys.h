#pragma once

// Sort keys of the texts grid cells show: numbers, dates, and Chinese collation ranks.

#include <QString>

#include <functional>
#include <vector>

namespace GridSortKeys {
// NaN when the text is not a number.
double NumberOfText(QString s);
// NaN when the text is not a date or time.
double DateOfText(const QString& text);
std::vector<int> CollationRanks(int n, const std::function<QString(int)>& text);
}  // namespace GridSortKeys
