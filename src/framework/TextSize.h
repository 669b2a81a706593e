#pragma once
// The text size the user picks on the main window. 标准 keeps the designed sizes; 大 and 特大
// enlarge the report grids (text, rows, columns) and the condition and pick dialogs. Kept per
// user in the settings file.
#include <QObject>
#include <QStringList>

enum class TTextSize { Standard = 0, Large = 1, ExtraLarge = 2 };

// "标准", "大", "特大", in the order of TTextSize.
QStringList TextSizeNames();
TTextSize CurrentTextSize();
// 1, 1.25 or 1.5.
double TextScale();
// A designed length at the current size.
int ScaledLength(int designed);
// Takes effect on open pages at once and is remembered for the signed-in user.
void SetTextSize(TTextSize size);
// The signed-in user's size (标准 when none was chosen), after sign-in.
void LoadTextSize();

// Tells open pages that the size changed.
class TTextSizeNotifier : public QObject {
    Q_OBJECT
signals:
    void Changed();
};
TTextSizeNotifier* TextSizeNotifier();
