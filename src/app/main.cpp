#include "ChineseUi.h"
#include "Exception.h"
#include "OfflineCache.h"
#include "PubData.h"
#include "ReportPages.h"
#include "Seams.h"
#include "SelfUpdate.h"
#include "UMain.h"
#include "update.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
// Last line of defence: an error escaping an event handler goes to the error display.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const Exception& e) {
            Seams::ShowError(e.Message);
        } catch (const std::exception& e) {
            Seams::ShowError(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};
}  // namespace

int main(int argc, char* argv[])
{
    // Answered before the start-up update step and without a display, for scripts and for
    // checking an installed copy.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lumo_cy %s\n", qPrintable(Seams::ProgramVersion()));
        return 0;
    }
    InitPubData();
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("lumo_cy"));
    app.setApplicationVersion(Seams::ProgramVersion());
    InstallChineseUi();
    // The pending update: may start the working copy and end here. It runs after the
    // application object exists because its retry question is a message box.
    StartupSelfUpdate();
    InstallUpdateHooks();
    RegisterReportPages();
    // Offline copies past their age go before anyone signs in.
    SweepOfflineCopiesInBackground();
    TFmMain main;
    main.showMaximized();
    const int rc = app.exec();
    Seams::RunExitProcs();
    // A check still waiting on a slow server must not meet the static destructors.
    if (UpdateCheckStillRunning())
        Seams::EndProgram(rc);
    return rc;
}
