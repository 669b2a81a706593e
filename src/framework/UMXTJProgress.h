#pragma once
// The rows of a responsive query on screen while the rest arrive (the page's own files only).
#include "UMXTJ.h"

#include "Grid.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

// The first screen shows as soon as its rows are read, then the grid grows a few times a second
// while the user may scroll it. What needs every row (footer, sort, find, export, chart) waits
// for the end; a cancelled or failed query gets the grid back exactly as it was.
class TMXTJ::TArrivingRows {
public:
    TArrivingRows(TMXTJ* page, TQuery* query, int table);
    ~TArrivingRows();
    TArrivingRows(const TArrivingRows&) = delete;
    TArrivingRows& operator=(const TArrivingRows&) = delete;

    // After the grid showed more rows (the page updates its count).
    std::function<void()> OnShown;
    bool Shown() const { return m_shown; }
    // The query failed or was cancelled: the grid as it was before.
    void Restore();
    // Every row is in: sorting back; returns where the grid is scrolled to ((-1, -1) when no
    // rows showed).
    QPoint Finish();

private:
    void arrived();
    void show();
    QPointer<TMXTJ> m_page;
    TQuery* m_query;
    int m_table;
    bool m_enabled = false;
    bool m_shown = false;
    bool m_sortable = false;
    std::shared_ptr<const TStringGrid::TSavedState> m_saved;
    std::shared_ptr<TDataSet> m_reader;
    QElapsedTimer m_sinceGrow;
};
