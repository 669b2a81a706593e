#pragma once
// Replacing several patterns in one text: below both the settings helpers and the database
// gateway (its escaping), so neither needs the other for it.
#include <QString>
#include <QStringList>

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Each old pattern by its new one, in list order (empty patterns skipped); only the first
// occurrence of each unless rfReplaceAll. Lists of different lengths raise.
QString ReplaceMany(const QString& text, const QStringList& oldPatterns, const QStringList& newPatterns, int flags);
