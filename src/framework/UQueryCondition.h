#pragma once
// Query conditions of a module page: the condition record, the fields a condition may test,
// the WHERE fragment built from a list of conditions, and the conditions saved per module.
#include <QList>
#include <QString>
#include <QStringList>

// Cuts Text at every Sep. Every piece between two separators counts, even an empty one; the
// piece after the last separator only when it is not empty (so "a;b;" has two pieces, "a;;b"
// three, and an empty text none). Used for the condition lists and the saved conditions alike.
QStringList SplitQueryList(const QString& Text, const QString& Sep);

// Text cut to at most MaxLen characters (never leaving half a surrogate pair).
QString CutQueryText(const QString& Text, int MaxLen);

// One field a condition may test. Texts are cut to 255 characters when filled.
struct TQueryFieldDefine {
    static constexpr int MaxLen = 255;

    QString TypeID;
    QString FieldName;
    QString ValueType;
    QString DictName;

    TQueryFieldDefine() = default;
    TQueryFieldDefine(const QString& ATypeID, const QString& AFieldName, const QString& AValueType,
                      const QString& ADictName);
};

// One condition. Fill it through the constructor, which cuts every text to its length.
struct TQueryFieldMsg {
    static constexpr int MaxLen = 255;      // Caption, TypeID, FieldName, ValueType, Value
    static constexpr int MaxShortLen = 16;  // BracketOpen, Operator, BracketClose, Logic

    QString Caption;
    QString TypeID;
    QString FieldName;
    QString ValueType;
    QString BracketOpen;
    QString Operator;  // SQL form: "=", ">=", "like", ...
    QString BracketClose;
    QString Logic;  // "and" or "or": joins this condition to the next kept one
    QString Value;  // as typed or picked, not trimmed

    TQueryFieldMsg() = default;
    TQueryFieldMsg(const QString& ACaption, const QString& ATypeID, const QString& AFieldName,
                   const QString& AValueType, const QString& ABracketOpen, const QString& AOperator,
                   const QString& ABracketClose, const QString& ALogic, const QString& AValue);
    // A condition on a declared field; the field's texts come from its definition.
    TQueryFieldMsg(const QString& ACaption, const TQueryFieldDefine& ADefine, const QString& ABracketOpen,
                   const QString& AOperator, const QString& ABracketClose, const QString& ALogic,
                   const QString& AValue);
};

// The holder owns the records: free them with ClearPointerTList<TQueryFieldMsg>.
using TQueryFieldMsgList = QList<TQueryFieldMsg*>;

// A declared field: the trimmed caption the user sees and its definition.
struct TQueryFieldDeclared {
    QString Caption;
    TQueryFieldDefine Define;
};
using TQueryFieldDeclaredList = QList<TQueryFieldDeclared>;

// The conditions a module page offers, as its five ";" lists.
struct TQueryFieldsDeclaration {
    QString FQueryType;             // condition type per field; may be shorter or empty
    QString FQueryFieldsNames;      // SQL column expression per field
    QString FQueryFieldsCaption;    // caption per field
    QString FQueryFieldsValueType;  // "S" text, "D" date, anything else a number
    QString FQueryFieldsSQLList;    // dictionary name per field, blank for none

    // The declared fields in declaration order, pieces trimmed. False when the page offers no
    // field (no names), or when names, captions, value types and dictionary names differ in
    // count: then CountMessage, when given, receives the message to show.
    bool BuildFieldDefines(TQueryFieldDeclaredList& Fields, QString* CountMessage = nullptr) const;
};

// Class-level routines of the condition editor; they need no editor instance.
class TQueryConditions {
public:
    // Texts a condition may hold (what the editor offers; anything else read back is dropped).
    static const QStringList& SQLOperators();   // "=", ">", "<", ">=", "<=", "<>", "like", "not like"
    static const QStringList& OpenBrackets();   // "", "(", "((", "(((", "(((("
    static const QStringList& CloseBrackets();  // "", ")", "))", ")))", "))))"
    static const QStringList& LogicWords();     // "and", "or"

    // Shown operator to SQL and back, without regard to letter case; other texts unchanged.
    static QString OperatorToSQL(const QString& AOperator);
    static QString SQLToOperator(const QString& AOperator);

    // True when Value is an optional minus sign, digits and at most one decimal point.
    static bool IsDecimalNumber(const QString& Value);

    // " and (...) " over the conditions of type ATypeID (and, when sPrefix is not empty, whose
    // field begins with one of its "|" prefixes), or empty. Area captions run their expansion
    // statement through the gateway, whose errors reach the caller. Conditions whose brackets
    // do not pair could close the wrapper and escape what the page appends after it (a shop's
    // scope): they raise an Exception before any statement runs.
    static QString GetWhereSQL(const TQueryFieldMsgList& AFieldMsgList, const QString& ATypeID, const QString& sPrefix);
    // Where the brackets of a run of conditions stop pairing: Index is the position of the
    // first condition that closes a bracket never opened (ExtraClose), or of the last opening
    // still unclosed at the end; -1 when every bracket pairs. A bracket text with anything but
    // its own brackets (blanks aside) is a fault where it stands.
    struct TBracketFault {
        int Index = -1;
        bool ExtraClose = false;
    };
    static TBracketFault FindBracketFault(const QList<const TQueryFieldMsg*>& Conditions);
    // Whether GetWhereSQL takes a condition into the fragment of ATypeID (prefixes aside).
    static bool TakesCondition(const TQueryFieldMsg& ACondition, const QString& ATypeID);
    // A copy of the list (the caller owns its records) with Added joined to the conditions of
    // its type by "and", as a user would add it in the editor: the last of them joins it with
    // "and", and when they are joined by "or" anywhere they are put in brackets first, so the
    // added condition narrows all of them.
    static TQueryFieldMsgList WithAddedCondition(const TQueryFieldMsgList& AFieldMsgList, const TQueryFieldMsg& Added);

    // Frees the list's records, then fills it with the conditions saved for the module that
    // test one of the page's declared fields with an allowed operator, brackets and logic word.
    // When the brackets of what is taken do not pair, none is taken and the result is false.
    static bool ReadQuerySetting(int FModuleID, TQueryFieldMsgList& AFieldMsgList,
                                 const TQueryFieldsDeclaration& ADeclaration);
    // Saves the list for the module, replacing what was saved before.
    static void WriteQuerySetting(int FModuleID, const TQueryFieldMsgList& AFieldMsgList);

    // The two halves without the settings file: the saved form of a list, and the records of a
    // saved form that pass the checks above, appended to the list (whose holder owns them).
    static QString QuerySettingText(const TQueryFieldMsgList& AFieldMsgList);
    static bool ParseQuerySetting(const QString& Text, TQueryFieldMsgList& AFieldMsgList,
                                  const TQueryFieldsDeclaration& ADeclaration);

    // The refusal GetWhereSQL raises for brackets that do not pair.
    static QString UnbalancedBracketsMessage();

    // The settings key of a module's conditions: "Query" and the number.
    static QString QuerySettingKey(int FModuleID);
};

// The statements of the area conditions; %0:s takes the condition's value text.
namespace QueryConditionSql {
extern const char* const SmallAreaShops;  // shops directly below a small area ("小区")
extern const char* const LargeAreaShops;  // shops two levels below a large area ("大区")
}  // namespace QueryConditionSql
