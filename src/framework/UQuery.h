#pragma once
// The condition editor of a module page: the module's fields on the left, one condition per
// row on the right (brackets, field, operator, value, value button, brackets, logic word).
#include "PostQueue.h"
#include "UFormZoom.h"
#include "UQueryCondition.h"

#include <QPointer>
#include <functional>

class TPictureButton;
class TStringGrid;
class TStringPointerList;

class TFmQuery : public TFormZoom, public TQueryConditions {
    Q_OBJECT
public:
    explicit TFmQuery(QWidget* parent = nullptr);
    ~TFmQuery() override;

    TStringGrid* GridLeft;
    TStringGrid* GrdCondition;
    QWidget* PanelRight;
    TPictureButton* btnOK;
    TPictureButton* btnCancel;
    TPictureButton* btnClear;
    TPictureButton* btnDelOne;

    // The module's fields, sorted: caption -> TQueryFieldDefine, owned by the editor.
    TStringPointerList* FieldDefineList = nullptr;
    // Clock milliseconds of the last field tap that was acted upon.
    qint64 i64GridLeft_LastClick = 0;
    // Condition row whose value button last opened the picker.
    int iGrdCondition_Row = -1;
    // The clock of the double-tap rule, in milliseconds (NowMilliseconds unless a test sets one).
    std::function<qint64()> Clock;

    // Shows the editor for a module page's declared fields and current conditions. With no
    // declared field it returns false at once; with lists of unequal length it shows the count
    // message and returns false. On confirmation the list is rebuilt from the editor, callback
    // is posted to run after the editor is gone, and the result is true; otherwise the list is
    // left as it was.
    static bool Query(const QString& FQueryType, const QString& FQueryFieldsNames, const QString& FQueryFieldsCaption,
                      const QString& FQueryFieldsValueType, const QString& FQueryFieldsSQLList,
                      TQueryFieldMsgList& FQueryFieldMsgList, TPostProcedure callback);

    // Frees the list's records, then refills it from the condition rows: rows whose field is no
    // longer declared, and rows without a value unless their field is of text type, are dropped.
    void GetFieldMsgList(TQueryFieldMsgList& AFieldMsgList);
    // Why the conditions cannot be taken as they stand (a number or code condition whose value
    // is not a number, or brackets that do not pair), with that row marked; empty when they can.
    QString CheckValues();
    // The row marked by CheckValues; -1 when none.
    int MarkedRow() const { return FMarkedRow; }

    // Filling, as Query does it.
    void SetFieldDefines(const TQueryFieldDeclaredList& Fields);
    void SetConditions(const TQueryFieldMsgList& AFieldMsgList);
    // The definition of a field by caption (letter case ignored); null when not declared.
    TQueryFieldDefine* FindFieldDefine(const QString& Caption) const;

    void FormCreate() override;
    void FormDestroy();
    void GridLeftCellClick(int ACol, int ARow);
    void GrdConditionGetCellReadOnly(int ACol, int ARow, bool& AReadOnly);
    void GrdCondition_BtnOnClick(QObject* Sender);
    void GrdCondition_BtnAfterClick(int value);
    void btnOKClick();
    void btnCancelClick();
    void btnClearClick();
    void btnDelOneClick();
    void GrdConditionDblClick();

private:
    void addValueButton(int row);
    // The conditions of the rows GetFieldMsgList keeps, and (when Rows is given) their rows.
    void collectConditions(TQueryFieldMsgList& AFieldMsgList, QList<int>* Rows);
    // The button that opened the picker: the value goes to the row that shows it when the
    // pick comes back, and nowhere if that row is gone.
    QPointer<QWidget> FPickButton;
    bool FPicking = false;
    int FMarkedRow = -1;
    QString FMarkedValue;     // what the marked row held when it was refused
    QString FMarkedBrackets;  // and its brackets
    bool FChecked = false;    // confirmed through btnOKClick, values checked
};
