#include "DBGatewayDetail.h"
#include "Exception.h"
#include "GbkCodec.h"

#include <mutex>
#include <errmsg.h>

#include <QElapsedTimer>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// A statement, its result read as it arrives and packed in row blocks, and the typed reads of it.

using namespace GatewayDetail;

namespace {
TFieldType mapType(const MYSQL_FIELD& f)
{
    const bool unsig = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return unsig ? TFieldType::ftByte : TFieldType::ftShortint;
    case MYSQL_TYPE_SHORT:
        return unsig ? TFieldType::ftWord : TFieldType::ftSmallint;
    case MYSQL_TYPE_INT24:
        return TFieldType::ftInteger;
    case MYSQL_TYPE_LONG:
        if (f.flags & AUTO_INCREMENT_FLAG)
            return TFieldType::ftAutoInc;
        return unsig ? TFieldType::ftLongWord : TFieldType::ftInteger;
    case MYSQL_TYPE_LONGLONG:
        return TFieldType::ftLargeint;
    case MYSQL_TYPE_YEAR:
        return TFieldType::ftSmallint;
    case MYSQL_TYPE_FLOAT:
        return TFieldType::ftSingle;
    case MYSQL_TYPE_DOUBLE:
        return TFieldType::ftFloat;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
        // Precision of a DECIMAL(p,s) column: length less sign and point.
        const unsigned prec = unsigned(f.length) - (f.decimals ? 1 : 0) - (unsig ? 0 : 1);
        return (prec <= 18 && f.decimals <= 4) ? TFieldType::ftBCD : TFieldType::ftFMTBcd;
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return TFieldType::ftDate;
    case MYSQL_TYPE_TIME:
        return TFieldType::ftTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return TFieldType::ftDateTime;
    case MYSQL_TYPE_BIT:
        return f.length == 1 ? TFieldType::ftBoolean : TFieldType::ftLargeint;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return f.charsetnr == 63 ? TFieldType::ftBlob : TFieldType::ftMemo;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        return f.charsetnr == 63 ? TFieldType::ftBlob : TFieldType::ftString;
    default:
        return TFieldType::ftString;
    }
}

// A BIT(n) value arrives as ceil(n/8) raw bytes, most significant first.
quint64 bitValue(const char* p, unsigned long len)
{
    quint64 v = 0;
    for (unsigned long k = 0; k < len; ++k)
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

// A number as the server sends integers and decimals ("-1234.56"), read without the general
// conversion: up to 2^53 the digits are an exact integer and one division by an exact power of
// ten rounds correctly, so the result is the same double. Footer totals read every such value.
// Anything else (exponents, longer values) is left to the general conversion.
bool plainDecimal(const char* p, unsigned long len, double* out)
{
    static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* end = p + len;
    const bool neg = p < end && *p == '-';
    if (neg)
        ++p;
    // At most 19 digits: the mantissa cannot overflow, and is compared with 2^53 once.
    if (end - p > 20)
        return false;
    quint64 mantissa = 0;
    const char* q = p;
    for (; q < end && unsigned(*q - '0') < 10; ++q)
        mantissa = mantissa * 10 + unsigned(*q - '0');
    const long intDigits = q - p;
    long fracDigits = 0;
    if (q < end && *q == '.') {
        const char* frac = ++q;
        for (; q < end && unsigned(*q - '0') < 10; ++q)
            mantissa = mantissa * 10 + unsigned(*q - '0');
        fracDigits = q - frac;
        if (fracDigits == 0)
            return false;
    }
    if (q != end || intDigits == 0 || intDigits + fracDigits > 19 || mantissa > (quint64(1) << 53))
        return false;
    const double v = double(mantissa) / tens[fracDigits];
    *out = neg ? -v : v;
    return true;
}

// A number as the server sends it. What plainDecimal leaves (a double's 17 digits, exponents) goes
// to the standard library's conversion, which rounds correctly as the general one does; only what
// that does not read whole reaches the general conversion. False: not a number.
bool readNumber(const char* p, unsigned long len, double* out)
{
    if (plainDecimal(p, len, out))
        return true;
    const std::from_chars_result r = std::from_chars(p, p + len, *out);
    if (r.ec == std::errc() && r.ptr == p + len)
        return true;
    bool ok = false;
    *out = QByteArray::fromRawData(p, qsizetype(len)).toDouble(&ok);
    return ok;
}

// Types whose values arrive as decimal or floating-point text (BIT arrives as raw bytes).
bool summable(enum_field_types t)
{
    switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- TQuery

namespace {
std::function<void(const QString&)> g_statementObserver;
// Statements may be sent from several sessions at once (OpenQueriesTogether).
std::recursive_mutex g_observerLock;
}  // namespace

void SetStatementObserver(std::function<void(const QString&)> observer)
{
    std::lock_guard<std::recursive_mutex> lock(g_observerLock);
    g_statementObserver = std::move(observer);
}

TQuery::TQuery(TConnection* connection) : Connection(connection) {}

TQuery::~TQuery() { Close(); }

void TQuery::Close()
{
    m_active = false;
    m_data = std::make_shared<RowStore>();
    m_curPtr.clear();
    m_curLen.clear();
    m_fieldCount = 0;
    m_recNo = 0;
}

std::shared_ptr<TDataSet> TQuery::CloneReader() const
{
    auto r = std::make_shared<TQuery>(nullptr);
    r->SQL = SQL;
    r->m_data = m_data;
    r->m_active = m_active;
    r->m_fieldCount = m_fieldCount;
    r->m_curPtr.assign(size_t(m_fieldCount), nullptr);
    r->m_curLen.assign(size_t(m_fieldCount), 0);
    r->First();
    return r;
}

bool TQuery::FieldSum(int i, double& sum) const
{
    if (i < 0 || size_t(i) >= m_data->sums.size() || std::isnan(m_data->sums[size_t(i)]))
        return false;
    sum = m_data->sums[size_t(i)];
    return true;
}

void TQuery::MoveTo(int row)
{
    if (row == m_recNo && row < m_data->rowCount)
        return;
    m_recNo = std::clamp(row, 0, m_data->rowCount);
    decodeRow();
}

namespace {
// A packed cell is a code byte and what it says follows:
//   0x00-0x7F  the value's bytes, that many;
//   0x80-0xBF  nothing more: value number code - 0x80 of the column;
//   0xC0-0xEF  one byte: value number 64 + ((code - 0xC0) << 8 | byte);
//   0xF0-0xF7  two bytes: value number 12352 + ((code - 0xF0) << 16 | bytes);
//   0xF8       null;
//   0xF9       a 4-byte length, then the value's bytes.
// A value number names the earlier cell of the column that holds the same bytes.
constexpr unsigned char kCodeShort = 0x80;
constexpr unsigned char kCodeRef1 = 0x80;
constexpr unsigned char kCodeRef2 = 0xC0;
constexpr unsigned char kCodeRef3 = 0xF0;
constexpr unsigned char kCodeNull = 0xF8;
constexpr unsigned char kCodeLong = 0xF9;
constexpr quint32 kRef2Base = 64;
constexpr quint32 kRef3Base = kRef2Base + (48u << 8);
constexpr quint32 kMaxValues = kRef3Base + (8u << 16);
// A value this short costs no more in place than a reference to it.
constexpr quint32 kMinShared = 2;
// Blocks small enough that the last one's unused end is little beside the rows. A cell's
// address is its block's number and its place in the block in 32 bits; a cell beyond that
// (in a block made larger for one very long row) keeps its value to itself.
constexpr unsigned kBlockBits = 18;
constexpr size_t kBlockSize = size_t(1) << kBlockBits;
constexpr size_t kMaxBlocks = size_t(1) << (32 - kBlockBits);

inline char* putRef(char* out, quint32 id)
{
    if (id < kRef2Base) {
        *out++ = char(kCodeRef1 + id);
    } else if (id < kRef3Base) {
        id -= kRef2Base;
        *out++ = char(kCodeRef2 + (id >> 8));
        *out++ = char(id & 0xFF);
    } else {
        id -= kRef3Base;
        *out++ = char(kCodeRef3 + (id >> 16));
        *out++ = char((id >> 8) & 0xFF);
        *out++ = char(id & 0xFF);
    }
    return out;
}

// The bytes of a cell that holds its value in place.
inline const char* inlineValue(const char* cell, quint32* len)
{
    const unsigned char code = static_cast<unsigned char>(*cell);
    if (code < kCodeShort) {
        *len = code;
        return cell + 1;
    }
    memcpy(len, cell + 1, 4);
    return cell + 5;
}

// Up to 8 bytes as one number: for equal lengths, equal numbers mean equal bytes.
Q_ALWAYS_INLINE quint64 shortBytes(const char* p, quint32 n)
{
    if (n >= 4) {
        quint32 a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        return (quint64(a) << 32) | b;
    }
    if (n == 0)
        return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint64(u[0]) << 16) | (quint64(u[n >> 1]) << 8) | u[n - 1];
}

// 8 bytes at p and 8 at p + k, against the same at q: whether they differ.
Q_ALWAYS_INLINE quint64 differ16(const char* p, const char* q, quint32 k)
{
    quint64 a0, a1, b0, b1;
    memcpy(&a0, p, 8);
    memcpy(&a1, p + k, 8);
    memcpy(&b0, q, 8);
    memcpy(&b1, q + k, 8);
    return (a0 ^ b0) | (a1 ^ b1);
}

// Whether two runs of n bytes are equal; runs of up to 32 bytes (codes, amounts, times) without
// a library call.
Q_ALWAYS_INLINE bool sameBytes(const char* a, const char* b, quint32 n)
{
    if (n <= 8)
        return shortBytes(a, n) == shortBytes(b, n);
    if (n <= 16)
        return differ16(a, b, n - 8) == 0;
    if (n <= 32)
        return (differ16(a, b, 8) | differ16(a + n - 16, b + n - 16, 8)) == 0;
    return memcmp(a, b, n) == 0;
}

// Most values are a few bytes: copied without a library call.
inline void copyBytes(char* out, const char* p, quint32 n)
{
    if (n >= 8 && n <= 16) {
        quint64 a, b;
        memcpy(&a, p, 8);
        memcpy(&b, p + n - 8, 8);
        memcpy(out, &a, 8);
        memcpy(out + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        quint32 a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        memcpy(out, &a, 4);
        memcpy(out + n - 4, &b, 4);
    } else if (n < 4) {
        for (quint32 k = 0; k < n; ++k)
            out[k] = p[k];
    } else {
        memcpy(out, p, n);
    }
}

// A value's key in its column's table: up to 8 bytes, the bytes themselves (exact, with the
// length); longer ones, a hash of them.
Q_ALWAYS_INLINE quint64 valueKey(const char* p, quint32 n)
{
    if (n <= 8)
        return shortBytes(p, n);
    quint64 h = 0x9E3779B97F4A7C15ull ^ n;
    const char* end = p + n - 8;
    for (; p < end; p += 8) {
        quint64 v;
        memcpy(&v, p, 8);
        h = (h ^ v) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    quint64 v;
    memcpy(&v, end, 8);  // the last 8 bytes, overlapping the ones before
    return h ^ v;
}

// The distinct values of one column seen so far, found by their bytes while the rows arrive. A
// value of up to 8 bytes is found by its key alone; a longer one is compared with a compact copy
// of the values, so a lookup does not wander through the rows. Dropped once the rows are read;
// the store keeps only the cells that hold the values. A column whose values hardly repeat stops
// looking: its cells then keep their values in place.
class TColumnValues {
public:
    static constexpr quint32 kNone = ~0u;
    // The number of the column's earlier value p[0..len), or kNone: the value is new, and Add
    // may number it next. Counts the lookup towards the column's decision to stop.
    Q_ALWAYS_INLINE quint32 Find(const char* p, quint32 len)
    {
        m_key = valueKey(p, len);
        // The previous value again (the lines of one receipt repeat its shop, time and cashier):
        // no table to look at.
        if (len == m_lastLen &&
            (len <= 8 ? m_key == m_lastKey : sameBytes(p, m_keys.data() + m_offsets[m_lastId], len))) {
            ++m_hits;
            return m_lastId;
        }
        if (m_slots.empty())
            return kNone;
        // High bits of the product: every bit of the key reaches the slot (a time's seconds, a
        // number's last digit), or values that differ only there would pile up in one run.
        for (quint32 i = quint32(((m_key ^ (quint64(len) << 56)) * 0x9E3779B97F4A7C15ull) >> m_shift);;
             i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.id1) {
                m_free = i;
                return kNone;
            }
            if (slot.key != m_key || slot.len != len)
                continue;
            const quint32 id = slot.id1 - 1;
            if (len > 8 && !sameBytes(p, m_keys.data() + m_offsets[id], len))
                continue;
            remember(len, id);
            ++m_hits;
            return id;
        }
    }
    // p[0..len), just not found, is numbered id (the count of values so far).
    void Add(const char* p, quint32 len, quint32 id)
    {
        m_offsets.push_back(quint32(m_keys.size()));
        if (len > 8)
            m_keys.insert(m_keys.end(), p, p + len);
        remember(len, id);
        if (!m_hashing)
            return;
        if ((id + 1) * 2 > m_slots.size()) {
            grow();
            m_free = freeSlot(m_key, len);
        }
        m_slots[m_free] = {m_key, id + 1, len};
        // A table this large no longer stays near the processor: every lookup would wait for
        // memory. Past it the column only notices a value repeated on the next row (the lines
        // of one receipt).
        if (id + 1 >= kHashedValues) {
            m_hashing = false;
            std::vector<Slot>().swap(m_slots);
        }
    }
    // Before each lookup: a column where, over the last few thousand values, hardly any was
    // seen before (a total per line, a time of day) will not repay the numbers it costs.
    // Returns whether the column still looks.
    bool Counted()
    {
        if (++m_window < kWindow)
            return true;
        if (m_hits - m_windowHits < kWindow / 8)
            Stop();
        m_window = 0;
        m_windowHits = m_hits;
        return On;
    }
    void Stop()
    {
        On = false;
        m_lastLen = ~0u;
        std::vector<Slot>().swap(m_slots);
        std::vector<char>().swap(m_keys);
        std::vector<quint32>().swap(m_offsets);
    }
    bool On = true;

private:
    void remember(quint32 len, quint32 id)
    {
        m_lastKey = m_key;
        m_lastLen = len;
        m_lastId = id;
    }
    // Key and length decide equality for values of up to 8 bytes; longer ones are compared too.
    struct Slot {
        quint64 key;
        quint32 id1;  // value number + 1; 0: empty
        quint32 len;
    };
    quint32 freeSlot(quint64 key, quint32 len) const
    {
        quint32 i = quint32(((key ^ (quint64(len) << 56)) * 0x9E3779B97F4A7C15ull) >> m_shift);
        while (m_slots[i].id1)
            i = (i + 1) & m_mask;
        return i;
    }
    void grow()
    {
        const size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
        std::vector<Slot> old(size, Slot{0, 0, 0});
        old.swap(m_slots);
        m_mask = quint32(size - 1);
        m_shift = 64 - unsigned(std::countr_zero(size));
        for (const Slot& slot : old)
            if (slot.id1)
                m_slots[freeSlot(slot.key, slot.len)] = slot;
    }
    static constexpr quint32 kWindow = 4096;
    static constexpr quint32 kHashedValues = 4096;
    bool m_hashing = true;
    std::vector<Slot> m_slots;
    std::vector<char> m_keys;        // the values longer than 8 bytes, one after another
    std::vector<quint32> m_offsets;  // per value number: where its bytes begin in m_keys
    quint32 m_mask = 0;
    unsigned m_shift = 64;
    quint32 m_hits = 0;
    quint32 m_window = 0;      // lookups in the current window
    quint32 m_windowHits = 0;  // m_hits when it began
    // The last lookup's key, and the slot where a value not found would go.
    quint64 m_key = 0;
    quint32 m_free = 0;
    // The column's previous value.
    quint64 m_lastKey = 0;
    quint32 m_lastLen = ~0u;
    quint32 m_lastId = 0;
};

// One summed column: the total so far, and the number each of its first values reads as,
// found once per value (a short list: a long one would cost more to reach than the reading it
// saves).
struct TColumnSum {
    bool On = false;
    std::vector<double> known;
};
constexpr quint32 kKnownNumbers = 4096;

// Rows between two calls of OnRowsArrived: about two screens of the report grid.
constexpr int kRowsPerArrival = 64;
}  // namespace

const char* TQuery::RowStore::Row(int row) const
{
    // The block is the last one that begins at or before the row.
    const auto b = std::upper_bound(blockFirstRow.begin(), blockFirstRow.end(), row) - blockFirstRow.begin() - 1;
    return blocks[size_t(b)].get() + rows[size_t(row)];
}

const char* TQuery::RowStore::Cell(quint32 address) const
{
    return blocks[address >> kBlockBits].get() + (address & (kBlockSize - 1));
}

void* TQuery::allocRow(size_t bytes)
{
    if (bytes > m_data->blockLeft) {
        const size_t size = std::max(kBlockSize, bytes);
        m_data->blocks.emplace_back(new char[size]);  // not zero-filled: every byte is written
        m_data->blockFirstRow.push_back(int(m_data->rows.size()));
        m_data->blockPos = m_data->blocks.back().get();
        m_data->blockLeft = size;
    }
    void* p = m_data->blockPos;
    m_data->blockPos += bytes;
    m_data->blockLeft -= bytes;
    return p;
}

// Streams the result and packs it as it arrives: the server keeps sending while we copy,
// and there is no allocation per row or cell.
template <class Fetch>
void TQuery::readRows(MYSQL_RES* res, Fetch fetch)
{
    const unsigned n = mysql_num_fields(res);
    m_fieldCount = int(n);
    MYSQL_FIELD* fs = mysql_fetch_fields(res);
    m_data->fields.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const TFieldType t = mapType(fs[i]);
        const int size = IsTextFieldType(t) ? int(fs[i].length / 2) : 0;  // GBK: 2 bytes a character
        m_data->fields.push_back(
            {Gbk::Decode(fs[i].name, fs[i].name_length), t, size, IsTextFieldType(t), fs[i].type == MYSQL_TYPE_BIT});
    }
    m_data->values.resize(n);
    std::vector<TColumnValues> seen(n);
    m_curPtr.assign(n, nullptr);
    m_curLen.assign(n, 0);
    // Footer totals need every value of a numeric column once: they are added up here, while
    // the server is still sending, the same values AsFloat reads, in row order.
    std::vector<TColumnSum> summed(n);
    m_data->sums.assign(n, std::numeric_limits<double>::quiet_NaN());
    for (unsigned i = 0; i < n; ++i)
        if (summable(fs[i].type)) {
            summed[i].On = true;
            m_data->sums[i] = 0;
        }
    int untilArrival = kRowsPerArrival;
    while (MYSQL_ROW row = fetch(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        // Room for every value in place; what references save is given back below.
        size_t bytes = 5 * size_t(n);
        for (unsigned i = 0; i < n; ++i)
            bytes += len[i];
        char* const start = static_cast<char*>(allocRow(bytes));
        char* out = start;
        const size_t block = m_data->blocks.size() - 1;
        const char* const blockStart = m_data->blocks.back().get();
        for (unsigned i = 0; i < n; ++i) {
            const char* v = row[i];
            if (!v) {
                *out++ = char(kCodeNull);
                continue;  // a total reads it as 0
            }
            const quint32 l = quint32(len[i]);
            quint32 id = TColumnValues::kNone;
            bool repeat = false;
            TColumnValues& column = seen[i];
            if (column.On && l >= kMinShared && column.Counted()) {
                id = column.Find(v, l);
                repeat = id != TColumnValues::kNone;
                if (repeat) {
                    out = putRef(out, id);
                } else {
                    std::vector<quint32>& values = m_data->values[i];
                    const size_t offset = size_t(out - blockStart);
                    if (values.size() >= kMaxValues || block >= kMaxBlocks) {
                        column.Stop();
                    } else if (offset < kBlockSize) {
                        id = quint32(values.size());
                        values.push_back(quint32((block << kBlockBits) | offset));
                        column.Add(v, l, id);
                    }
                }
            }
            if (!repeat) {
                if (l < kCodeShort) {
                    *out++ = char(l);
                } else {
                    *out++ = char(kCodeLong);
                    memcpy(out, &l, 4);
                    out += 4;
                }
                copyBytes(out, v, l);
                out += l;
            }
            TColumnSum& sum = summed[i];
            if (!sum.On)
                continue;
            double x;
            if (l == 1 && unsigned(*v - '0') < 10) {
                x = *v - '0';  // flags and small codes: kept in place, not numbered
            } else if (id < sum.known.size() && !std::isnan(sum.known[id])) {
                x = sum.known[id];
            } else {
                if (!readNumber(v, l, &x)) {
                    // Left to the reader, which raises the conversion error.
                    m_data->sums[i] = std::numeric_limits<double>::quiet_NaN();
                    sum.On = false;
                    continue;
                }
                if (id < kKnownNumbers) {
                    if (id >= sum.known.size())
                        sum.known.resize(id + 1, std::numeric_limits<double>::quiet_NaN());
                    sum.known[id] = x;
                }
            }
            m_data->sums[i] += x;
        }
        const size_t unused = bytes - size_t(out - start);
        m_data->blockPos -= unused;
        m_data->blockLeft += unused;
        m_data->rows.push_back(quint32(start - blockStart));
        if (OnRowsArrived && --untilArrival == 0) {
            // Packed and summed: readers may show the rows so far.
            untilArrival = kRowsPerArrival;
            m_data->rowCount = int(m_data->rows.size());
            OnRowsArrived();
        }
    }
    // The store is kept as long as a grid shows it: no room to spare.
    m_data->rows.shrink_to_fit();
    for (auto& values : m_data->values)
        values.shrink_to_fit();
    m_data->rowCount = int(m_data->rows.size());
}

void TQuery::decodeRow()
{
    if (m_recNo >= m_data->rowCount)
        return;
    const char* p = m_data->Row(m_recNo);
    for (int i = 0; i < m_fieldCount; ++i) {
        const unsigned char code = static_cast<unsigned char>(*p);
        const char* cell = p;
        if (code < kCodeShort) {
            m_curPtr[size_t(i)] = p + 1;
            m_curLen[size_t(i)] = code;
            p += 1 + code;
            continue;
        }
        if (code == kCodeNull) {
            m_curPtr[size_t(i)] = nullptr;
            m_curLen[size_t(i)] = 0;
            ++p;
            continue;
        }
        if (code != kCodeLong) {
            quint32 id;
            if (code < kCodeRef2) {
                id = code - kCodeRef1;
                p += 1;
            } else if (code < kCodeRef3) {
                id = kRef2Base + ((quint32(code - kCodeRef2) << 8) | static_cast<unsigned char>(p[1]));
                p += 2;
            } else {
                id = kRef3Base + ((quint32(code - kCodeRef3) << 16) | (quint32(static_cast<unsigned char>(p[1])) << 8) |
                                  static_cast<unsigned char>(p[2]));
                p += 3;
            }
            cell = m_data->Cell(m_data->values[size_t(i)][id]);
            quint32 l;
            m_curPtr[size_t(i)] = inlineValue(cell, &l);
            m_curLen[size_t(i)] = l;
            continue;
        }
        quint32 l;
        m_curPtr[size_t(i)] = inlineValue(cell, &l);
        m_curLen[size_t(i)] = l;
        p += 5 + l;
    }
}

namespace {
// The client calls that may wait for the server: blocking, or their non-blocking forms whose
// waits go to the responsive run (the event loop turns meanwhile).
struct TClientCalls {
    MYSQL* m;
    TResponsiveRun* async;

    int realQuery(const QByteArray& sql) const
    {
        if (!async)
            return mysql_real_query(m, sql.constData(), (unsigned long)sql.size());
        int ret = 0;
        for (int st = mysql_real_query_start(&ret, m, sql.constData(), (unsigned long)sql.size()); st;)
            st = mysql_real_query_cont(&ret, m, async->Wait(m, st));
        return ret;
    }
    MYSQL_ROW fetchRow(MYSQL_RES* r) const
    {
        if (!async)
            return mysql_fetch_row(r);
        MYSQL_ROW row = nullptr;
        for (int st = mysql_fetch_row_start(&row, r); st;)
            st = mysql_fetch_row_cont(&row, r, async->Wait(m, st));
        return row;
    }
    void freeResult(MYSQL_RES* r) const
    {
        if (!async) {
            mysql_free_result(r);
            return;
        }
        for (int st = mysql_free_result_start(r); st;)
            st = mysql_free_result_cont(r, async->Wait(m, st));
    }
    int nextResult() const
    {
        if (!async)
            return mysql_next_result(m);
        int ret = 0;
        for (int st = mysql_next_result_start(&ret, m); st;)
            st = mysql_next_result_cont(&ret, m, async->Wait(m, st));
        return ret;
    }
};
}  // namespace

void TQuery::run(bool wantResult, TResponsiveRun* async)
{
    Close();
    m_affected = 0;
    if (!Connection)
        throw Exception(QStringLiteral("No connection"));
    // One statement at a time on a connection: a responsive run may be waiting on it.
    if (!async && Connection == state().busy)
        throw Exception(kDatabaseBusyMessage);
    // A connection left unopened (fallback unreachable) is opened here, or fails with the client's message.
    if (!Connection->Connected())
        Connection->Open();
    if (async)
        Connection->EnableNonBlocking();
    MYSQL* m = Connection->Handle();
    try {
        refuseUnsafeSqlMode(m);
    } catch (const Exception&) {
        // Drop the session: the next GetConnection opens a fresh one with the server's mode.
        Connection->Close();
        throw;
    }
    setReadTimeout(m, CommandTimeout);
    const QByteArray sql = Gbk::Encode(SQL);
    {
        std::lock_guard<std::recursive_mutex> lock(g_observerLock);
        if (g_statementObserver)
            g_statementObserver(SQL);
    }
    const TClientCalls calls{m, async};
    const unsigned long session = mysql_thread_id(m);
    QElapsedTimer waited;
    waited.start();
    if (calls.realQuery(sql) != 0) {
        const QString message = clientMessage(m);
        // Given up after the command time-out, the statement still runs on the server, and an
        // edit would be stored after the user was told it failed: the statement is stopped there.
        const unsigned int code = mysql_errno(m);
        // Over TLS a read that runs out of time is the TLS layer's error.
        if ((code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR || code == CR_SSL_CONNECTION_ERROR) &&
            CommandTimeout > 0 && waited.elapsed() >= CommandTimeout * 1000LL - 500) {
            sendKill(sessionTarget(*Connection, session), true);
            throw TQueryTimeout(CommandTimeout);
        }
        throw Exception(message);
    }
    // Keep the first result set; read and drop any further ones (a CALL ends with a status).
    bool first = true;
    for (;;) {
        if (mysql_field_count(m) > 0) {
            MYSQL_RES* r = mysql_use_result(m);
            if (!r)
                throw Exception(clientMessage(m));
            if (first && wantResult) {
                readRows(r, [&calls](MYSQL_RES* res) { return calls.fetchRow(res); });
                m_active = true;
                first = false;
            } else {
                while (calls.fetchRow(r)) {}
            }
            const bool failed = mysql_errno(m) != 0;
            calls.freeResult(r);
            if (failed) {
                const QString msg = clientMessage(m);
                Close();
                throw Exception(msg);
            }
        } else if (first) {
            m_affected = qint64(mysql_affected_rows(m));
        }
        const int more = calls.nextResult();
        if (more > 0) {
            Close();
            throw Exception(clientMessage(m));
        }
        if (more < 0)
            break;
    }
    if (wantResult && !m_active)
        throw Exception(QStringLiteral("The statement returned no result set"));
    First();
}

namespace {
// Whether the server answered: only a statement that ran through counts.
template <class Run>
void noted(TConnection* c, Run run)
{
    try {
        run();
    } catch (...) {
        if (c)
            c->NoteAnswer(false);
        throw;
    }
    if (c)
        c->NoteAnswer(true);
}
}  // namespace

void TQuery::Open()
{
    noted(Connection, [this] { run(true, nullptr); });
}

void TQuery::Open(TResponsiveRun& Run)
{
    noted(Connection, [&] { run(true, &Run); });
}

void TQuery::ExecSQL()
{
    noted(Connection, [this] { run(false, nullptr); });
}

void TQuery::First()
{
    m_recNo = 0;
    decodeRow();
}

void TQuery::Next()
{
    if (m_recNo < m_data->rowCount) {
        ++m_recNo;
        decodeRow();
    }
}

int TQuery::RecordCount() const { return m_data->rowCount; }

QString TQuery::FieldName(int i) const { return m_data->fields.at(size_t(i)).name; }

TFieldType TQuery::FieldType(int i) const { return m_data->fields.at(size_t(i)).type; }

int TQuery::FieldSize(int i) const { return m_data->fields.at(size_t(i)).size; }

bool TQuery::IsNull(int i) const { return Eof() || !m_curPtr[size_t(i)]; }

const char* TQuery::RawValue(int i, unsigned long* length) const
{
    if (Eof() || !m_curPtr[size_t(i)]) {
        *length = 0;
        return nullptr;
    }
    *length = m_curLen[size_t(i)];
    return m_curPtr[size_t(i)];
}

QString TQuery::AsString(int i) const
{
    unsigned long len;
    const char* p = RawValue(i, &len);
    if (!p)
        return QString();
    if (m_data->fields[size_t(i)].text)
        return Gbk::DecodeCrLf(p, qsizetype(len));
    if (m_data->fields[size_t(i)].bit)
        return QString::number(bitValue(p, len));
    return Gbk::Decode(p, qsizetype(len));
}

qint64 TQuery::AsLargeInt(int i) const
{
    unsigned long len;
    const char* p = RawValue(i, &len);
    if (!p)
        return 0;
    if (m_data->fields[size_t(i)].bit)
        return qint64(bitValue(p, len));
    bool ok = false;
    const qint64 v = QByteArray::fromRawData(p, qsizetype(len)).toLongLong(&ok);
    return ok ? v : TDataSet::AsLargeInt(i);
}

double TQuery::AsFloat(int i) const
{
    unsigned long len;
    const char* p = RawValue(i, &len);
    if (!p)
        return 0;
    if (m_data->fields[size_t(i)].bit)
        return double(bitValue(p, len));
    double v;
    return readNumber(p, len, &v) ? v : TDataSet::AsFloat(i);
}
