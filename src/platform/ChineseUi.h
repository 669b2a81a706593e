#pragma once
class QDateEdit;

// The program runs in Chinese: the zh_CN locale gives month and day names, and Qt's own texts
// (standard buttons, context menus, the calendar) come from Qt's translations when they are
// installed; without them Qt's texts stay as they are. Call once, right after the application
// object exists and before any widget.
void InstallChineseUi();

// The date edit's drop-down calendar for a finger: weeks from Monday, one-character day names,
// no week numbers, larger text, and day cells and navigation buttons of finger size.
void MakeFingerCalendar(QDateEdit* edit);
