#pragma once
#include <QString>

// The start-up step: the program runs only as the working copy in the program folder. A newer
// copy started from elsewhere becomes the staging copy, a newer staging copy becomes the working
// copy, the working copy is started and this process ends; the working copy itself writes the
// desktop entries and goes on. Beside a development build (the marker file) nothing happens.
void StartupSelfUpdate();

// The same for the given running file (what StartupSelfUpdate passes is this executable).
void StartupSelfUpdateFrom(const QString& RunningFile);

// The file the build writes beside the executable in its build folder.
extern const QString kDevelopmentMarker;
// Name of the desktop entries.
extern const QString kShortcutName;
