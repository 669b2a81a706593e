#pragma once
// What the whole program shares for fingers: menu rows, message box buttons and the tab bar's
// arrows big enough to hit, as a style over the platform's own (no style sheet: under one, the
// fonts the grids set for the text size would not reach their captions).
class QApplication;

void ApplyTouchStyle(QApplication* app);
