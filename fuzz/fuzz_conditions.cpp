// Saved conditions as they may come back from a tampered settings file: whatever the reader
// keeps, GetWhereSQL must turn into nothing but declared field expressions, allowed operators,
// brackets, logic words, numbers and properly escaped quoted values.
#include "Exception.h"
#include "FuzzSupport.h"
#include "PointerLists.h"
#include "UQueryCondition.h"

#include <QRegularExpression>

namespace {
// Five fields are declared with semicolon-separated lists, one entry per field. kFields must list
// the same names, because checkFragment accepts exactly these as field expressions.
TQueryFieldsDeclaration declaration()
{
    TQueryFieldsDeclaration d;
    d.FQueryType = QStringLiteral(";;;X;X");
    d.FQueryFieldsNames = QStringLiteral("t3.FName;t1.FStockID;t1.FUpLoadTime;t2.FPrice;p.FCode");
    d.FQueryFieldsCaption = QStringLiteral("名称;店号;上传时间;价格;编码");
    d.FQueryFieldsValueType = QStringLiteral("S;;D;N;s");
    d.FQueryFieldsSQLList = QStringLiteral(";StockListSQL;;;");
    return d;
}

const QStringList kFields = {QStringLiteral("t3.FName"), QStringLiteral("t1.FStockID"),
                             QStringLiteral("t1.FUpLoadTime"), QStringLiteral("t2.FPrice"), QStringLiteral("p.FCode")};
const QStringList kWords = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("like"), QStringLiteral("not")};

// Letters, digits, underscore and dot make one word, so "t1.FStockID" and "3.5" are each read
// whole.
bool wordChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Empty when the fragment holds only what may stand in it, else what broke the rule.
QString checkFragment(const QString& w)
{
    // An empty result means no conditions were kept and is accepted.
    if (w.isEmpty())
        return QString();
    if (!w.startsWith(QLatin1String(" and (")) || !w.endsWith(QLatin1String(") ")))
        return QStringLiteral("not of the form \" and (...) \"");
    static const QRegularExpression number(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
    static const QStringList operators = {QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>"),
                                          QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<")};
    const qsizetype n = w.size();
    qsizetype p = 0;
    int depth = 0;  // outside literals: the user's brackets never close the wrapper
    while (p < n) {
        const QChar c = w.at(p);
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            depth += c == QLatin1Char('(') ? 1 : -1;
            // The wrapper's closing bracket sits at n-2, so reaching depth 0 earlier means a user
            // bracket closed it. For example, " and (a=1) or (1=1) " fails at the first ')'.
            if (depth < 0 || (depth == 0 && p + 2 < n))
                return QStringLiteral("the wrapper is closed at %1").arg(p);
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
            ++p;
            continue;
        }
        // Inside a quoted value, a backslash must be followed by one of the listed escape
        // characters. Raw NUL, newline, CR, 0x1A or a double quote are refused, and the next
        // unescaped quote ends the value.
        if (c == QLatin1Char('\'')) {
            for (++p;; ++p) {
                if (p >= n)
                    return QStringLiteral("unterminated literal");
                const QChar l = w.at(p);
                if (l == QLatin1Char('\\')) {
                    if (p + 1 >= n || !QStringLiteral("\\'\"0nrZ").contains(w.at(p + 1)))
                        return QStringLiteral("bad escape at %1").arg(p);
                    ++p;
                } else if (l == QLatin1Char('\'')) {
                    ++p;
                    break;
                } else if (l == QChar(0) || l == QLatin1Char('\n') || l == QLatin1Char('\r') || l == QChar(0x1A) ||
                           l == QLatin1Char('"')) {
                    return QStringLiteral("unescaped special character at %1").arg(p);
                }
            }
            continue;
        }
        // Two-character operators are listed before one-character ones, so ">=" is consumed as a
        // single operator.
        bool op = false;
        for (const QString& o : operators)
            if (QStringView(w).mid(p).startsWith(o)) {
                p += o.size();
                op = true;
                break;
            }
        if (op)
            continue;
        qsizetype e = p;
        // A leading minus is kept with the word so that "-3" reads as a number. The pattern also
        // matches "", "." and "-", so a digit is required as well: "-.5" passes and "." does not.
        if (c == QLatin1Char('-'))
            ++e;
        while (e < n && wordChar(w.at(e)))
            ++e;
        const QString word = w.mid(p, e - p);
        const bool isNumber =
            number.match(word).hasMatch() && word.contains(QRegularExpression(QStringLiteral("[0-9]")));
        if (word.isEmpty() || (!kFields.contains(word) && !kWords.contains(word) && !isNumber))
            return QStringLiteral("unexpected text at %1: %2").arg(p).arg(Fuzz::Quoted(w.mid(p, 20)));
        p = e;
    }
    if (depth != 0)
        return QStringLiteral("brackets left open");
    return QString();
}

// Compares every field that saving and reading back must preserve.
bool sameRecord(const TQueryFieldMsg& a, const TQueryFieldMsg& b)
{
    return a.Caption == b.Caption && a.TypeID == b.TypeID && a.FieldName == b.FieldName && a.ValueType == b.ValueType &&
           a.BracketOpen == b.BracketOpen && a.Operator == b.Operator && a.BracketClose == b.BracketClose &&
           a.Logic == b.Logic && a.Value == b.Value;
}

// Frees the records the parser allocated when the list goes out of scope.
struct OwnedList {
    TQueryFieldMsgList list;
    ~OwnedList() { ClearPointerTList<TQueryFieldMsg>(list); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString text = Fuzz::RestText(in);
    // The declaration and its field list are static, so they are built once per process rather
    // than per input.
    static const TQueryFieldsDeclaration declared = declaration();
    static const TQueryFieldDeclaredList fields = [] {
        TQueryFieldDeclaredList f;
        declared.BuildFieldDefines(f);
        return f;
    }();

    OwnedList kept;
    TQueryConditions::ParseQuerySetting(text, kept.list, declared);
    // Each kept record must match one declared field on caption, type id, name and value type, and
    // its value must fit within MaxLen.
    for (const TQueryFieldMsg* r : kept.list) {
        bool isDeclared = false;
        for (const TQueryFieldDeclared& f : fields)
            isDeclared = isDeclared || (f.Caption == r->Caption && f.Define.TypeID == r->TypeID &&
                                        f.Define.FieldName == r->FieldName && f.Define.ValueType == r->ValueType);
        Fuzz::Check(isDeclared, "a condition on an undeclared field kept", r->FieldName);
        Fuzz::Check(r->Value.size() <= TQueryFieldMsg::MaxLen, "a value longer than its field");
    }

    // GetWhereSQL runs with four different type and prefix arguments, and each output must pass
    // checkFragment unless it is refused for unbalanced brackets.
    for (const auto& [type, prefix] :
         {std::pair{"", ""}, std::pair{"x", ""}, std::pair{"", "t1.|T3."}, std::pair{"X", " |p."}}) {
        QString w;
        try {
            w = TQueryConditions::GetWhereSQL(kept.list, QString::fromLatin1(type), QString::fromLatin1(prefix));
        } catch (const Exception& e) {
            // Only brackets that do not pair are refused.
            Fuzz::Check(e.Message == TQueryConditions::UnbalancedBracketsMessage(), "GetWhereSQL refused", e.Message);
            continue;
        }
        const QString broken = checkFragment(w);
        Fuzz::Check(broken.isEmpty(), "GetWhereSQL emitted more than conditions",
                    broken + QLatin1Char('\n') + Fuzz::Quoted(w));
    }

    // What was kept is saved and read back unchanged.
    const QString saved = TQueryConditions::QuerySettingText(kept.list);
    OwnedList again;
    TQueryConditions::ParseQuerySetting(saved, again.list, declared);
    Fuzz::Check(again.list.size() == kept.list.size(), "saved conditions do not read back",
                QStringLiteral("%1 -> %2\n%3").arg(kept.list.size()).arg(again.list.size()).arg(Fuzz::Quoted(saved)));
    for (qsizetype i = 0; i < kept.list.size(); ++i)
        Fuzz::Check(sameRecord(*kept.list.at(i), *again.list.at(i)), "a saved condition reads back changed",
                    Fuzz::Quoted(saved));
    return 0;
}
