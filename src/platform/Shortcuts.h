#pragma once
#include <QString>

// Desktop and menu shortcuts as freedesktop desktop entries.

// The user's desktop folder (as xdg-user-dir DESKTOP names it, else ~/Desktop), with a
// trailing separator; false when there is no such folder.
bool GetDesktopFolder(QString& Folder);
// The user's applications menu folder ($XDG_DATA_HOME/applications), created when missing,
// with a trailing separator; false when it cannot be had.
bool GetProgramsFolder(QString& Folder);
// Writes Folder/LinkName.desktop starting Target in Target's folder, replacing an entry of
// that name; true when the file was saved. ShowCmd (the window state) has no counterpart in a
// desktop entry and is not stored.
bool CreateShortcut(const QString& Target, const QString& Folder, const QString& LinkName, int ShowCmd);
