#include "GridSortKeys.h"
#include "Grid.h"

#include <QDate>
#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace {
const double kNoValue = std::numeric_limits<double>::quiet_NaN();
}  // namespace

namespace GridSortKeys {

// A number as a cell shows it: blanks around, an optional trailing "%".
double NumberOfText(QString s)
{
    s = s.trimmed();
    if (s.endsWith(QLatin1Char('%')))
        s.chop(1);
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(v) ? v : kNoValue;
}

// A date or time as the server writes it ("yyyy-MM-dd hh:mm:ss.zzz", shorter forms, "/" or
// "T" too) as a number in the same order; NaN for anything else.
double DateOfText(const QString& text)
{
    qint64 part[7] = {0, 0, 0, 0, 0, 0, 0};
    int n = 0, digits = 0, fracDigits = 0;
    for (const QChar ch : text.trimmed()) {
        if (ch.isDigit() && ch.unicode() < 128) {
            if (n == 6) {  // fraction: milliseconds
                if (fracDigits < 3)
                    part[6] = part[6] * 10 + (ch.unicode() - '0'), ++fracDigits;
                continue;
            }
            part[n] = part[n] * 10 + (ch.unicode() - '0');
            if (++digits > 4)
                return kNoValue;
            continue;
        }
        if (digits == 0 || n >= 6)
            return kNoValue;
        if (n == 0 && ch == QLatin1Char(':')) {
            // hh:mm[:ss[.fff]]: the parts of the time of a date and time, with no date.
            part[3] = part[0];
            part[0] = 0;
            n = 3;
        }
        const bool sep = ch == QLatin1Char('-') || ch == QLatin1Char('/') || ch == QLatin1Char(' ') ||
                         ch == QLatin1Char('T') || ch == QLatin1Char(':') || ch == QLatin1Char('.');
        if (!sep)
            return kNoValue;
        ++n;
        digits = 0;
    }
    if (digits == 0 && fracDigits == 0)
        return kNoValue;
    while (fracDigits > 0 && fracDigits < 3)
        part[6] *= 10, ++fracDigits;
    const qint64 days = (part[0] * 13 + part[1]) * 32 + part[2];
    return double((((days * 24 + part[3]) * 60 + part[4]) * 60 + part[5]) * 1000 + part[6]);
}

// The rank of each text in Chinese collation order (pinyin, digits as numbers so "3.店" comes
// before "12.店", letter case ignored); texts the order takes as equal share a rank, so they keep
// their order in either direction. The sort keys sit side by side in one buffer, and the 8 bytes
// after the part every key shares are compared first, so 100,000 distinct names sort in a
// fraction of the time the grid takes to fill.
std::vector<int> CollationRanks(int n, const std::function<QString(int)>& text)
{
    std::vector<int> rank(static_cast<size_t>(n));
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_open("zh_CN", &err);
    if (U_FAILURE(err)) {
        std::vector<QString> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            t[size_t(i)] = text(i);
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return t[size_t(a)] < t[size_t(b)]; });
        for (int i = 0, r = 0; i < n; ++i) {
            if (i > 0 && t[size_t(order[size_t(i - 1)])] < t[size_t(order[size_t(i)])])
                ++r;
            rank[size_t(order[size_t(i)])] = r;
        }
        return rank;
    }
    ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, UCOL_ON, &err);
    ucol_setStrength(coll, UCOL_SECONDARY);
    std::vector<uint8_t> keys;
    std::vector<size_t> at(static_cast<size_t>(n) + 1);
    keys.reserve(size_t(n) * 24);
    for (int i = 0; i < n; ++i) {
        const QString t = text(i);
        const size_t base = keys.size();
        at[size_t(i)] = base;
        size_t room = size_t(t.size()) * 4 + 16;
        for (;;) {
            keys.resize(base + room);
            const int32_t got = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()),
                                                keys.data() + base, int32_t(room));
            if (size_t(got) <= room) {
                keys.resize(base + size_t(got));  // the closing zero byte included
                break;
            }
            room = size_t(got);
        }
    }
    at[size_t(n)] = keys.size();
    ucol_close(coll);
    const uint8_t* k = keys.data();
    // The bytes every key starts with.
    size_t common = n > 0 ? at[1] - at[0] : 0;
    for (int i = 1; i < n && common > 0; ++i) {
        const size_t len = std::min(common, at[size_t(i) + 1] - at[size_t(i)]);
        size_t j = 0;
        while (j < len && k[at[size_t(i)] + j] == k[j])
            ++j;
        common = j;
    }
    struct Item {
        quint64 head;
        int index;
    };
    std::vector<Item> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        quint64 head = 0;
        const size_t from = at[size_t(i)] + common, end = at[size_t(i) + 1];
        for (size_t j = 0; j < 8; ++j)
            head = (head << 8) | (from + j < end ? k[from + j] : 0);
        items[size_t(i)] = {head, i};
    }
    const char* c = reinterpret_cast<const char*>(k);
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads: longer keys go on past them (a key that ended shows a zero byte).
        const size_t la = at[size_t(a.index) + 1] - at[size_t(a.index)];
        const size_t lb = at[size_t(b.index) + 1] - at[size_t(b.index)];
        if (la > common + 8 && lb > common + 8) {
            const int r = std::strcmp(c + at[size_t(a.index)] + common + 8, c + at[size_t(b.index)] + common + 8);
            if (r != 0)
                return r < 0;
        } else if (la != lb) {
            return la < lb;
        }
        return a.index < b.index;
    });
    auto sameKey = [&](int a, int b) {
        const size_t la = at[size_t(a) + 1] - at[size_t(a)];
        return la == at[size_t(b) + 1] - at[size_t(b)] && std::memcmp(k + at[size_t(a)], k + at[size_t(b)], la) == 0;
    };
    for (int i = 0, r = 0; i < n; ++i) {
        const int index = items[size_t(i)].index;
        if (i > 0 && !sameKey(items[size_t(i - 1)].index, index))
            ++r;
        rank[size_t(index)] = r;
    }
    return rank;
}
}  // namespace GridSortKeys

double TGridCellSource::SortNumber(int col, int dataRow) const
{
    return GridSortKeys::NumberOfText(CellText(col, dataRow));
}
