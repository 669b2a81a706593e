#pragma once
#include <QString>

// One GET on the web server: the primary server first, the fallback when that fails in any way.
// True when either answered with success; Text is the answer (empty for an empty answer) and
// UsedPrimary tells which server it came from. Path starts with "/" and is already encoded.
bool WebGetText(const QString& Path, bool& UsedPrimary, QString& Text);
