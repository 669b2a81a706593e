#pragma once
// Puts back what the edits of the daily plan and shop stock limits pages wrote during a test:
// the plan and limits rows remembered before the edit, and the limits log rows written since.
#include <QString>
#include <QStringList>

class TPageEditFixture {
public:
    // Remembers the newest limits log row; cleanup() deletes every one after it.
    void markLog();
    // The newest limits log row when markLog() was called.
    int logMark() const { return m_logMark; }

    // Remembers a plan row as stored now (day as the page sends it); cleanup() writes it back.
    void keepPlan(const QString& day, const QString& shop, const QString& prod);
    // Remembers a shop's limits of a product as stored now; cleanup() writes them back.
    void keepLimits(const QString& shop, const QString& prod);

    // After each test; the log mark is dropped with it.
    void cleanup();

private:
    QStringList m_restore;  // statements that put the remembered rows back
    int m_logMark = -1;     // none taken
};
