/*
 * Turns a list of condition records into a WHERE fragment, and saves and restores such lists per
 * module. GetWhereSQL keeps the records that TakesCondition accepts for a type and optional field
 * prefix, checks their brackets with FindBracketFault, then joins each conditionFragment with the
 * previous record's logic word. Date and area captions get their own expansions. ParseQuerySetting
 * reads back what QuerySettingText writes and keeps only records that match a declared field and
 * the editor's allowed parts. OperatorToSQL and SQLToOperator map by position, so SQLOperators and
 * shownOperators must keep the same order.
 */
#include "UQueryCondition.h"
#include "DBGateway.h"
#include "Exception.h"
#include "PointerLists.h"
#include "PubFunc.h"
#include "SqlFormat.h"

#include <memory>

namespace QueryConditionSql {
// %0:s receives the value text that conditionFragment builds, which already carries its quotes and
// padding, e.g. " '5' " for a text value.
const char* const SmallAreaShops = "select a.FID from bicstock a where a.FParentID=%0:s";
// The self-join keeps shops whose parent is a child of the area, so it reaches two levels down.
const char* const LargeAreaShops =
    "select a.FID from bicstock a,bicstock b where a.FParentID=b.FID and b.FParentID=%0:s";
}  // namespace QueryConditionSql

namespace {

// The settings section holding every module's saved conditions under the key from QuerySettingKey.
const QString kSection = QStringLiteral("lumo_cy");
// The saved format's separators are the two characters backslash-t and backslash-n.
const QString kFieldSep = QStringLiteral("\\t");
// QuerySettingText skips any value containing either separator's text, so a saved value never
// holds them.
const QString kRecordSep = QStringLiteral("\\n");
// Caption, TypeID, FieldName, ValueType, BracketOpen, Operator, BracketClose, Logic and Value, in
// the order QuerySettingText writes them and ParseQuerySetting passes them to the constructor.
constexpr int kSavedFields = 9;

// Compared with the trimmed Caption in conditionFragment to choose the area statement.
const QString kSmallArea = QStringLiteral("小区");
const QString kLargeArea = QStringLiteral("大区");

// Case-insensitive, so "s" matches "S" and "LIKE" matches "like".
bool sameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

bool isTextType(const QString& valueType) { return sameText(valueType, QStringLiteral("S")); }

bool isDateType(const QString& valueType) { return sameText(valueType, QStringLiteral("D")); }

// Fills the %n:s placeholders of a UTF-8 template through FormatTemplate.
QString fill(const char* fmt, const QVariantList& args) { return FormatTemplate(QString::fromUtf8(fmt), args); }

QString dateFragment(const TQueryFieldMsg& r)
{
    QString d = r.Value.trimmed();
    // Only an eight-character value is sliced 4-2-2 and joined with hyphens; its characters are
    // not checked.
    if (d.size() == 8) {
        d = fill("%0:s-%1:s-%2:s", {d.mid(0, 4), d.mid(4, 2), d.mid(6, 2)});
        const QString e = EscapeSQLString(d);
        // "=" becomes a range over the whole day, up to its last millisecond, so a column that
        // holds times still matches that day.
        if (r.Operator == QLatin1String("="))
            return fill(" %0:s (%1:s >= '%2:s' and %1:s <= '%2:s 23:59:59.999') %3:s ",
                        {r.BracketOpen, r.FieldName, e, r.BracketClose});
        // "<>" is the complement of that range: before the day starts or after its last
        // millisecond.
        if (r.Operator == QLatin1String("<>"))
            return fill(" %0:s (%1:s < '%2:s' or %1:s > '%2:s 23:59:59.999') %3:s ",
                        {r.BracketOpen, r.FieldName, e, r.BracketClose});
        // "<=" and ">" compare with the day's end, so the whole day falls on the "<=" side.
        if (r.Operator == QLatin1String("<=") || r.Operator == QLatin1String(">"))
            return fill(" %0:s %1:s %2:s '%3:s 23:59:59' %4:s ",
                        {r.BracketOpen, r.FieldName, r.Operator, e, r.BracketClose});
    }
    // Other operators, and values that are not eight characters long, compare the escaped value as
    // typed.
    return fill(" %0:s %1:s %2:s '%3:s' ", {r.BracketOpen, r.FieldName, r.Operator, EscapeSQLString(r.Value)}) +
           r.BracketClose + QLatin1Char(' ');
}

// The shops below an area as "field=shop or field=shop ...", or a shop that never occurs.
QString areaShops(const char* statement, const QString& fieldName, const QString& valueText)
{
    // The unique_ptr frees the query on every return and when ReopenDataSet or the reads throw.
    std::unique_ptr<TQuery> q(CreateQuery());
    QStringList parts;
    // When the statement cannot be reopened, parts stays empty and the fallback test below is
    // used.
    if (ReopenDataSet(q.get(), fill(statement, {valueText}))) {
        for (q->First(); !q->Eof(); q->Next())
            parts << fieldName + QLatin1Char('=') + q->AsString(0);
    }
    // The fallback keeps the surrounding brackets holding a complete test instead of an empty
    // "()".
    if (parts.isEmpty())
        return fieldName + QStringLiteral("=2147483647");
    // For example, shops 11 and 12 under the area give "f=11 or f=12".
    return parts.join(QStringLiteral(" or "));
}

QString conditionFragment(const TQueryFieldMsg& r)
{
    // Dates skip both the value-type quoting and the area check below.
    if (isDateType(r.ValueType))
        return dateFragment(r);

    QString v;
    if (isTextType(r.ValueType)) {
        const bool like =
            sameText(r.Operator, QStringLiteral("like")) || sameText(r.Operator, QStringLiteral("not like"));
        // like and not like get % wildcards on both sides for a contains match. Other text
        // operators quote the escaped value as it is.
        v = fill(like ? " '%%%0:s%%' " : " '%0:s' ", {EscapeSQLString(r.Value)});
    } else {
        // Only values that passed the decimal test get here.
        v = fill(" %0:s ", {r.Value});
    }

    const QString caption = r.Caption.trimmed();
    // An area caption turns the condition into its list of shops; its operator is not used.
    if (caption == kSmallArea || caption == kLargeArea) {
        const char* statement =
            caption == kSmallArea ? QueryConditionSql::SmallAreaShops : QueryConditionSql::LargeAreaShops;
        return r.BracketOpen + QLatin1Char('(') + areaShops(statement, r.FieldName, v) + QLatin1Char(')') +
               r.BracketClose;
    }
    // For example, field "x", operator ">=" and value "5" give " x >=  5 " between the record's
    // brackets.
    return r.BracketOpen + fill(" %0:s %1:s %2:s", {r.FieldName, r.Operator, v}) + r.BracketClose;
}

// The declared field a saved record tests, or nullptr when it tests none.
const TQueryFieldDeclared* declaredField(const TQueryFieldDeclaredList& fields, const TQueryFieldMsg& r)
{
    // Caption, type, field name and value type must all match, so changing any of them in the
    // declaration drops records saved against the old one.
    for (const TQueryFieldDeclared& f : fields) {
        if (f.Caption == r.Caption && f.Define.TypeID == r.TypeID && f.Define.FieldName == r.FieldName &&
            f.Define.ValueType == r.ValueType)
            return &f;
    }
    return nullptr;
}

// What the editor can produce: an allowed operator, brackets and logic word.
bool allowedParts(const TQueryFieldMsg& r)
{
    // QStringList::contains is case-sensitive here, so a saved "AND" or "Like" is refused.
    return TQueryConditions::SQLOperators().contains(r.Operator) &&
           TQueryConditions::OpenBrackets().contains(r.BracketOpen) &&
           TQueryConditions::CloseBrackets().contains(r.BracketClose) &&
           TQueryConditions::LogicWords().contains(r.Logic);
}

}  // namespace

QStringList SplitQueryList(const QString& Text, const QString& Sep)
{
    QStringList pieces = Text.split(Sep, Qt::KeepEmptyParts);
    // split() always gives the piece after the last separator; it counts only when not empty.
    if (!pieces.isEmpty() && pieces.constLast().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString CutQueryText(const QString& Text, int MaxLen)
{
    if (Text.size() <= MaxLen)
        return Text;
    int n = MaxLen;
    // When the cut would split a surrogate pair, one character fewer is kept. For example, with
    // MaxLen 16 and a high surrogate at index 15, the result keeps 15 characters.
    if (n > 0 && Text.at(n - 1).isHighSurrogate())
        --n;
    return Text.left(n);
}

// Each text is cut to MaxLen.
TQueryFieldDefine::TQueryFieldDefine(const QString& ATypeID, const QString& AFieldName, const QString& AValueType,
                                     const QString& ADictName)
    : TypeID(CutQueryText(ATypeID, MaxLen)),
      FieldName(CutQueryText(AFieldName, MaxLen)),
      ValueType(CutQueryText(AValueType, MaxLen)),
      DictName(CutQueryText(ADictName, MaxLen))
{
}

TQueryFieldMsg::TQueryFieldMsg(const QString& ACaption, const QString& ATypeID, const QString& AFieldName,
                               const QString& AValueType, const QString& ABracketOpen, const QString& AOperator,
                               const QString& ABracketClose, const QString& ALogic, const QString& AValue)
    : Caption(CutQueryText(ACaption, MaxLen)),
      TypeID(CutQueryText(ATypeID, MaxLen)),
      FieldName(CutQueryText(AFieldName, MaxLen)),
      ValueType(CutQueryText(AValueType, MaxLen)),
      BracketOpen(CutQueryText(ABracketOpen, MaxShortLen)),
      Operator(CutQueryText(AOperator, MaxShortLen)),
      BracketClose(CutQueryText(ABracketClose, MaxShortLen)),
      Logic(CutQueryText(ALogic, MaxShortLen)),
      Value(CutQueryText(AValue, MaxLen))
{
}

// Delegates so that the cutting happens in one place.
TQueryFieldMsg::TQueryFieldMsg(const QString& ACaption, const TQueryFieldDefine& ADefine, const QString& ABracketOpen,
                               const QString& AOperator, const QString& ABracketClose, const QString& ALogic,
                               const QString& AValue)
    : TQueryFieldMsg(ACaption, ADefine.TypeID, ADefine.FieldName, ADefine.ValueType, ABracketOpen, AOperator,
                     ABracketClose, ALogic, AValue)
{
}

bool TQueryFieldsDeclaration::BuildFieldDefines(TQueryFieldDeclaredList& Fields, QString* CountMessage) const
{
    // Both outputs are cleared first, so a false result always leaves Fields empty.
    Fields.clear();
    if (CountMessage)
        CountMessage->clear();
    const QStringList names = SplitQueryList(FQueryFieldsNames, QStringLiteral(";"));
    if (names.isEmpty())
        return false;
    const QStringList captions = SplitQueryList(FQueryFieldsCaption, QStringLiteral(";"));
    const QStringList valueTypes = SplitQueryList(FQueryFieldsValueType, QStringLiteral(";"));
    const QStringList dictNames = SplitQueryList(FQueryFieldsSQLList, QStringLiteral(";"));
    // The type list is not compared, so it may be shorter than the others.
    if (captions.size() != names.size() || valueTypes.size() != names.size() || dictNames.size() != names.size()) {
        if (CountMessage)
            *CountMessage = FormatTemplate(
                QStringLiteral("数组维数不一致!(QueryType %d %d %d %d)"),
                {int(names.size()), int(captions.size()), int(valueTypes.size()), int(dictNames.size())});
        return false;
    }
    const QStringList types = SplitQueryList(FQueryType, QStringLiteral(";"));
    Fields.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        // A field with no type entry gets an empty TypeID, which TakesCondition only matches when
        // the requested type is empty too.
        const QString typeID = i < types.size() ? types.at(i).trimmed() : QString();
        Fields.append(
            {captions.at(i).trimmed(),
             TQueryFieldDefine(typeID, names.at(i).trimmed(), valueTypes.at(i).trimmed(), dictNames.at(i).trimmed())});
    }
    return true;
}

const QStringList& TQueryConditions::SQLOperators()
{
    // Built once on first call; the positions pair with shownOperators.
    static const QStringList ops = {QStringLiteral("="),    QStringLiteral(">"),       QStringLiteral("<"),
                                    QStringLiteral(">="),   QStringLiteral("<="),      QStringLiteral("<>"),
                                    QStringLiteral("like"), QStringLiteral("not like")};
    return ops;
}

const QStringList& TQueryConditions::OpenBrackets()
{
    // The empty string comes first, so a condition without brackets passes allowedParts.
    static const QStringList b = {QString(), QStringLiteral("("), QStringLiteral("(("), QStringLiteral("((("),
                                  QStringLiteral("((((")};
    return b;
}

const QStringList& TQueryConditions::CloseBrackets()
{
    static const QStringList b = {QString(), QStringLiteral(")"), QStringLiteral("))"), QStringLiteral(")))"),
                                  QStringLiteral("))))")};
    return b;
}

const QStringList& TQueryConditions::LogicWords()
{
    static const QStringList w = {QStringLiteral("and"), QStringLiteral("or")};
    return w;
}

namespace {
// Shown operator, SQL operator.
const QStringList& shownOperators()
{
    // Same positions as SQLOperators: for example, index 5 pairs "不等于" with "<>".
    static const QStringList ops = {QStringLiteral("="),    QStringLiteral(">"),     QStringLiteral("<"),
                                    QStringLiteral("≥"),    QStringLiteral("≤"),     QStringLiteral("不等于"),
                                    QStringLiteral("类似"), QStringLiteral("不类似")};
    return ops;
}
}  // namespace

QString TQueryConditions::OperatorToSQL(const QString& AOperator)
{
    const QStringList& shown = shownOperators();
    // An unknown text is returned unchanged, so ">=" passes through as it is.
    for (int i = 0; i < shown.size(); ++i)
        if (sameText(AOperator, shown.at(i)))
            return SQLOperators().at(i);
    return AOperator;
}

QString TQueryConditions::SQLToOperator(const QString& AOperator)
{
    const QStringList& sql = SQLOperators();
    for (int i = 0; i < sql.size(); ++i)
        if (sameText(AOperator, sql.at(i)))
            return shownOperators().at(i);
    return AOperator;
}

bool TQueryConditions::IsDecimalNumber(const QString& Value)
{
    int i = 0;
    // At most one leading minus. "-1.5" and ".5" pass, "1.2.3" fails at its second point, and "",
    // "-" and "." fail for lack of a digit.
    if (i < Value.size() && Value.at(i) == QLatin1Char('-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

QString TQueryConditions::GetWhereSQL(const TQueryFieldMsgList& AFieldMsgList, const QString& ATypeID,
                                      const QString& sPrefix)
{
    // For example, "a.|b." gives the prefixes "a." and "b.".
    const QStringList prefixes = sPrefix.trimmed().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const bool filterByPrefix = !sPrefix.isEmpty();
    QList<const TQueryFieldMsg*> taken;
    bool first = true;  // whether the first taken condition is the list's first
    for (int index = 0; index < AFieldMsgList.size(); ++index) {
        const TQueryFieldMsg* r = AFieldMsgList.at(index);
        // Null entries and conditions of other types are skipped before the prefix test.
        if (!r || !TakesCondition(*r, ATypeID))
            continue;
        if (filterByPrefix) {
            bool match = false;
            for (const QString& p : prefixes)
                if (r->FieldName.startsWith(p, Qt::CaseInsensitive)) {
                    match = true;
                    break;
                }
            if (!match)
                continue;
        }
        // Set once, at the first kept record: true only when that record is the list's record 0.
        if (taken.isEmpty())
            first = index == 0;
        taken.append(r);
    }
    // Checked on what is joined, before an area condition reads its shops: a list that pairs
    // as a whole may not pair in the part a type or prefix takes.
    if (FindBracketFault(taken).Index >= 0)
        throw Exception(UnbalancedBracketsMessage());
    QString w;
    QString prevLogic;
    for (int i = 0; i < taken.size(); ++i) {
        // The first kept condition of a list that it does not begin is joined by an empty
        // word, as it always was.
        if (i > 0 || !first)
            w += fill(" %0:s ", {prevLogic});
        prevLogic = taken.at(i)->Logic.trimmed();
        w += conditionFragment(*taken.at(i));
    }
    // When nothing was taken, an empty result lets the caller append nothing.
    if (w.trimmed().isEmpty())
        return QString();
    // The leading " and " lets the fragment follow the caller's own WHERE test.
    return fill(" and (%0:s) ", {w});
}

QString TQueryConditions::UnbalancedBracketsMessage()
{
    return QStringLiteral("查询条件中的“(”和“)”不配对，请点击“条件”修改括号后再查询。");
}

TQueryConditions::TBracketFault TQueryConditions::FindBracketFault(const QList<const TQueryFieldMsg*>& Conditions)
{
    TBracketFault fault;
    QList<int> open;  // the condition of each bracket still open
    // True for text made only of the given bracket and blanks; an empty text passes.
    auto only = [](const QString& text, QChar bracket) {
        for (QChar c : text)
            if (c != bracket && !c.isSpace())
                return false;
        return true;
    };
    for (int i = 0; i < Conditions.size(); ++i) {
        const TQueryFieldMsg* r = Conditions.at(i);
        // Null entries are skipped, but Index still counts positions in Conditions.
        if (!r)
            continue;
        // For example, a BracketOpen of "(x" is a fault at that index with ExtraClose false.
        if (!only(r->BracketOpen, QLatin1Char('(')) || !only(r->BracketClose, QLatin1Char(')'))) {
            fault.Index = i;
            fault.ExtraClose = false;
            return fault;
        }
        // Each open bracket pushes its condition's index, and each close pops the most recent.
        // With "((" at 0 and ")" at 2, index 0 is left open, so Index is 0.
        for (int n = int(r->BracketOpen.count(QLatin1Char('('))); n > 0; --n)
            open.append(i);
        for (int n = int(r->BracketClose.count(QLatin1Char(')'))); n > 0; --n) {
            if (open.isEmpty()) {
                fault.Index = i;
                fault.ExtraClose = true;
                return fault;
            }
            open.removeLast();
        }
    }
    // ExtraClose stays false for an unclosed bracket.
    if (!open.isEmpty())
        fault.Index = open.constLast();
    return fault;
}

bool TQueryConditions::TakesCondition(const TQueryFieldMsg& ACondition, const QString& ATypeID)
{
    // Only the condition's TypeID is trimmed; ATypeID is compared as given, ignoring case.
    if (!sameText(ACondition.TypeID.trimmed(), ATypeID))
        return false;
    // A number-type condition whose value fails the decimal test, such as an empty one, is left
    // out rather than put into the SQL unquoted.
    return isTextType(ACondition.ValueType) || isDateType(ACondition.ValueType) || IsDecimalNumber(ACondition.Value);
}

TQueryFieldMsgList TQueryConditions::WithAddedCondition(const TQueryFieldMsgList& AFieldMsgList,
                                                        const TQueryFieldMsg& Added)
{
    // Every non-null record is copied, so the input list is untouched and the caller owns all of
    // out, including on the early return.
    TQueryFieldMsgList out;
    QList<TQueryFieldMsg*> joined;  // the copies GetWhereSQL joins with the added one
    const QString type = Added.TypeID.trimmed();
    for (const TQueryFieldMsg* r : AFieldMsgList) {
        if (!r)
            continue;
        out.append(new TQueryFieldMsg(*r));
        if (TakesCondition(*r, type))
            joined.append(out.last());
    }
    // With no condition of the added type, Added is simply appended.
    if (!joined.isEmpty()) {
        bool anyOr = false;
        // The last joined record's logic is left out, since it is overwritten with "and" below.
        for (int i = 0; i + 1 < joined.size(); ++i)
            anyOr = anyOr || sameText(joined.at(i)->Logic.trimmed(), QStringLiteral("or"));
        // The same key already and-ed with the rest: adding it again would only repeat it.
        if (!anyOr)
            for (const TQueryFieldMsg* r : joined)
                if (sameText(r->FieldName.trimmed(), Added.FieldName.trimmed()) &&
                    r->Operator.trimmed() == Added.Operator.trimmed() && r->Value.trimmed() == Added.Value.trimmed())
                    return out;
        // "a or b and k" would read as "a or (b and k)".
        if (anyOr) {
            // "A or B" becomes "(A or B) and K". Prefixing keeps any brackets A already had inside
            // the new one.
            joined.first()->BracketOpen = QLatin1Char('(') + joined.first()->BracketOpen;
            joined.last()->BracketClose += QLatin1Char(')');
        }
        // The last joined record may not be last in out; records of other types between it and
        // Added are skipped by GetWhereSQL.
        joined.last()->Logic = QStringLiteral("and");
    }
    // The new copy is owned by out like the rest.
    auto* added = new TQueryFieldMsg(Added);
    added->Logic = QStringLiteral("and");
    out.append(added);
    return out;
}

// For example, module 37 gives "Query37".
QString TQueryConditions::QuerySettingKey(int FModuleID)
{
    return QStringLiteral("Query") + QString::number(FModuleID);
}

bool TQueryConditions::ReadQuerySetting(int FModuleID, TQueryFieldMsgList& AFieldMsgList,
                                        const TQueryFieldsDeclaration& ADeclaration)
{
    // The list is emptied first, so ParseQuerySetting's starting size is 0 here.
    ClearPointerTList<TQueryFieldMsg>(AFieldMsgList);
    return ParseQuerySetting(ReadIniString(kSection, QuerySettingKey(FModuleID)), AFieldMsgList, ADeclaration);
}

bool TQueryConditions::ParseQuerySetting(const QString& Text, TQueryFieldMsgList& AFieldMsgList,
                                         const TQueryFieldsDeclaration& ADeclaration)
{
    // Marks where this call's records start, so only they are checked and, on a fault, dropped.
    const int before = int(AFieldMsgList.size());
    TQueryFieldDeclaredList declared;
    // On a count mismatch, declared comes back empty, so no record matches and nothing is taken.
    ADeclaration.BuildFieldDefines(declared);
    bool lastTaken = false;
    // SkipEmptyParts ignores blank records between record separators.
    for (const QString& record : Text.split(kRecordSep, Qt::SkipEmptyParts)) {
        QStringList f = SplitQueryList(record, kFieldSep);
        // A record with an empty value ends in its last separator, which the splitting rule
        // does not count as a piece; it still holds nine fields.
        if (f.size() == kSavedFields - 1 && record.endsWith(kFieldSep))
            f.append(QString());
        // A value holding the separators' text was cut where it was read: more fields than a
        // record has, or a piece of a value after a record taken as whole. Neither is taken,
        // since the condition would quietly be another.
        if (f.size() != kSavedFields) {
            // For example, a value "A", then the record separator, then "B": the first piece is
            // taken with value "A", and the one-field piece "B" that follows removes it.
            if (f.size() < kSavedFields && lastTaken && !AFieldMsgList.isEmpty())
                delete AFieldMsgList.takeLast();
            lastTaken = false;
            continue;
        }
        // Reset on every record, so only a piece directly after a taken record can remove it.
        lastTaken = false;
        // The constructor cuts each text to its length, so over-long saved texts come back
        // shortened.
        auto r = std::make_unique<TQueryFieldMsg>(f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6),
                                                  f.at(7), f.at(8));
        // Only what the page declares and the editor can produce is taken back.
        if (!declaredField(declared, *r) || !allowedParts(*r))
            continue;
        AFieldMsgList.append(r.release());
        lastTaken = true;
    }
    // A list whose brackets do not pair, saved so or edited in the file, is dropped whole: any
    // part of it would be another condition than the one saved.
    const QList<const TQueryFieldMsg*> taken(AFieldMsgList.cbegin() + before, AFieldMsgList.cend());
    // Only records appended by this call are checked.
    if (FindBracketFault(taken).Index < 0)
        return true;
    // Deletes exactly what this call appended, leaving the list as it was.
    while (AFieldMsgList.size() > before)
        delete AFieldMsgList.takeLast();
    return false;
}

QString TQueryConditions::QuerySettingText(const TQueryFieldMsgList& AFieldMsgList)
{
    QString text;
    for (const TQueryFieldMsg* r : AFieldMsgList) {
        if (!r)
            continue;
        // A value holding a separator's text could not be read back as it is.
        if (r->Value.contains(kFieldSep) || r->Value.contains(kRecordSep))
            continue;
        // Eight fields, each followed by the field separator, then the value and the record
        // separator. An empty value leaves the record ending in a field separator, which
        // ParseQuerySetting restores as the ninth field.
        for (const QString* f : {&r->Caption, &r->TypeID, &r->FieldName, &r->ValueType, &r->BracketOpen, &r->Operator,
                                 &r->BracketClose, &r->Logic})
            text += *f + kFieldSep;
        text += r->Value + kRecordSep;
    }
    return text;
}

void TQueryConditions::WriteQuerySetting(int FModuleID, const TQueryFieldMsgList& AFieldMsgList)
{
    // The whole key is replaced by the new text, so an empty list saves an empty text.
    WriteIniString(kSection, QuerySettingKey(FModuleID), QuerySettingText(AFieldMsgList));
}
