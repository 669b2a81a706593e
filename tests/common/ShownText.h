#pragma once
// What the widgets on screen show of a text that came from the database: a walk over every
// widget (windows, pop-ups, tool tips, menus) that finds the texts Qt would draw as markup.
#include <QString>
#include <QStringList>

class QWidget;

namespace ShownText {

// Of every widget alive, each text that Qt draws as rich text (a label's text, tool tips, status
// tips, "what's this", tab and header tool tips, actions' tips) and that holds one of the
// `hostile` texts as markup, or any image; described for a failure message. Texts Qt only ever
// draws as plain text (window titles, tab captions, buttons, menu entries) are not read.
QStringList TakenAsMarkup(const QStringList& hostile);

// The tool tip Qt shows now, as the user reads it (the markup drawn), or empty when none shows.
QString ShownToolTip();

// Hovers the widget's centre with a tool-tip event, as the window system would.
void Hover(QWidget* w);

}  // namespace ShownText
