#pragma once
// A read outside the report pages' own query (the yesterday figures, the shops of a product) run
// as the pages run theirs: the window stays live, a note counts the seconds, and "取消" stands in
// the place of the button that began it.
#include <QString>

class QWidget;
class TQuery;

// Opens query as OpenQuery does. With ResponsiveQueries on, the statement runs while the event
// loop turns: "取消" covers button (the other controls of its window wait), and note, when
// given, shows "查询中… N 秒" meanwhile. False when the user cancelled: query is then closed.
// Raises as OpenQuery (a time-out as TQueryTimeout).
bool OpenWithProgress(TQuery* query, QWidget* button, QWidget* noteOver = nullptr);

// The rows as QueryToText gives them.
QString QueryRowsText(TQuery* query, bool withNames);
