#include "PostQueue.h"
#include "PubData.h"
#include "Seams.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[])
{
    InitPubData();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("lumo_cy"));
    if (QScreen* s = QGuiApplication::primaryScreen())
        Q_UNUSED(s);  // landscape only: a desktop screen has no orientation to lock
    QWidget w;
    w.setWindowTitle(QStringLiteral("澄岳掌上版"));
    w.show();
    const int rc = app.exec();
    Seams::RunExitProcs();
    return rc;
}
