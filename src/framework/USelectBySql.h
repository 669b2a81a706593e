#pragma once
// The pick dialog: one row of a code-and-name list, chosen with a tap.
#include "UFormZoom.h"

#include <functional>

class QPushButton;
class QWidget;
class TDataSet;
class TStringGrid;

using TPickEvent = std::function<void(int)>;

class TFSelectBySql : public TFormZoom {
    Q_OBJECT
public:
    explicit TFSelectBySql(QWidget* parent = nullptr);

    TStringGrid* GrdSelect;
    QWidget* PanelRight;
    // Plain buttons: their captions carry the Alt shortcuts (&O, &C).
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void FormCreate() override;
    void btnOKClick();
    void btnCancelClick();
    // One tap on a data row picks it.
    void GrdSelectCellClick(int ACol, int ARow);
};

// Lets the user pick one entry of a dictionary. Its query is opened once per run and kept in
// QueryCache; a statement that fails raises, and then nothing is cached or shown.
void PickFromDictionary(const QString& DictName, const TPickEvent& OnPick);
// Lets the user pick one row of an open result whose first column is a code. OnPick receives
// the code (0 when it is not an integer), only when the dialog is accepted on a data row.
void PickFromDataSet(TDataSet* DataSet, const TPickEvent& OnPick);
