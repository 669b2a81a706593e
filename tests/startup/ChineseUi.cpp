// The test programs run in Chinese as the program does, set up as their application object is made.
#include "ChineseUi.h"

#include <QCoreApplication>

Q_COREAPP_STARTUP_FUNCTION(InstallChineseUi)
