#pragma once
// Column definitions of the report grids (ModuleField rows) and the code-to-name dictionaries
// that every page shares.
#include <QString>
#include <QVector>

class TStringPointerList;
class TIntList;

// One grid column of a module page as ModuleField defines it.
struct TFieldData {
    char16_t FieldComment[256] = {};  // caption, at most 255 units, zero-terminated
    qint32 DisplayIndex = 0;
    bool Visible = true;
    bool ReadOnly = false;
    bool AllowNull = true;
    qint32 DecLen = 0;
    bool ShowPercent = false;
    bool OnlyShowDate = false;
    bool Special = false;
    bool Print = false;
    qint32 Width = 64;
    qint32 Alignment = 0;
    qint32 Footer = 0;  // 0 none, 1 sum, other values the average

    QString Caption() const { return QString::fromUtf16(FieldComment); }
    void SetCaption(const QString& text);
};
using PFieldData = TFieldData*;

namespace FieldDataSql {
extern const QString ModuleFields;  // %d module, %s grid name
extern const QString SysType;       // %s type name
// The named dictionary statements, in table order.
struct NamedStatement {
    const char* Name;
    QString Statement;
};
const QVector<NamedStatement>& Named();
}  // namespace FieldDataSql

// Fills List (key: result field name, object: PFieldData) with the definitions of one grid
// variant in display order; old records are freed first.
void LoadModuleFields(TStringPointerList* List, int ModuleID, const QString& GridName);

// The statement of a dictionary name: "X_TypeName" reads systype, otherwise one of the named
// statements (letter case ignored); empty for an unknown name.
QString DictionarySQL(const QString& Name);

// Makes sure dictionary DictName is loaded (once per run, shared by every page) and adds it to
// List under FieldName. The first load decides whether codes are shown with the names.
void LoadDictionary(TStringPointerList* List, const QString& FieldName, const QString& DictName, bool ShowId);

// Reads the dictionaries of DictNames that this run has not read yet all at once (a few extra
// sessions beside the gateway's), so a page's LoadDictionary calls that follow find them read.
// Nothing is kept of a load that failed: LoadDictionary reads it again and reports the error.
void PrefetchDictionaries(const QStringList& DictNames);
// Begins those reads now, on extra sessions only, while the page's own statements take the
// gateway's connection; PrefetchDictionaries or LoadDictionary finish them (on this thread) and
// keep what they read, by the same rules.
void BeginDictionaryReads(const QStringList& DictNames);

// The name a dictionary gives a code; empty when the code is absent. Shares the stored text.
QString DictionaryName(const TIntList* Dict, qint32 Code);

// The name of a code in dictionary DictName when this run has already read that dictionary (for
// a grid or a pick list); empty otherwise. Never asks the server.
QString LoadedDictionaryName(const QString& DictName, qint32 Code);
