/*
 * Holds the replaceable hooks through which the program shows dialogs, asks questions, starts and
 * ends programs, and reads the clock, the device id and its own version. Each public call uses its
 * hook when one is set and the real Qt or system behaviour otherwise, and ResetAll clears every
 * hook. RunExitProcs runs the registered exit procedures in the order they were added and then
 * releases the deferred-call queue. Guard wraps event handlers so that their exceptions become
 * error boxes.
 */
#include "Seams.h"
#include "Encodings.h"
#include "Exception.h"
#include "PostQueue.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Seams {
namespace {
std::function<int(QDialog*)> g_modal;
std::function<void(const QString&)> g_error;
std::function<void(const QString&)> g_message;
std::function<int(const QString&)> g_confirm;
std::function<int(const QString&)> g_confirm3;
std::function<bool(const QString&, const QString&)> g_start;
std::function<void(int)> g_end;
std::function<QDateTime()> g_now;
std::function<QString()> g_device;
std::function<QString()> g_version;

std::vector<std::function<void()>>& exitProcs()
{
    static std::vector<std::function<void()>> procs;
    return procs;
}

QWidget* activeParent() { return QApplication::activeWindow(); }
}  // namespace

// Kept in the binary so that another copy's version can be read without running it.
extern "C" {
// The trailing line feed is what the version pattern in PubFunc requires after the four numbers,
// and used keeps the array in the binary even though only ProgramVersion reads it.
__attribute__((used)) const char kLumoVersionMarker[] = "@(#)LUMO_CY_FILE_VERSION=" LUMO_VERSION "\n";
}

int ExecModal(QDialog* dialog)
{
    if (g_modal)
        return g_modal(dialog);
    return dialog->exec();
}
void SetModalHook(std::function<int(QDialog*)> hook) { g_modal = std::move(hook); }

void ShowError(const QString& message)
{
    if (g_error)
        return g_error(message);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), message, QMessageBox::Ok, activeParent());
    box.setTextFormat(Qt::PlainText);  // messages may quote names from the database
    box.exec();
}
void SetErrorHook(std::function<void(const QString&)> hook) { g_error = std::move(hook); }

void ShowMessage(const QString& message)
{
    if (g_message)
        return g_message(message);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), message, QMessageBox::Ok, activeParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
void SetMessageHook(std::function<void(const QString&)> hook) { g_message = std::move(hook); }

int Confirm(const QString& message)
{
    if (g_confirm)
        return g_confirm(message);
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), message, QMessageBox::NoButton, activeParent());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    // Returns 6 when Yes was clicked and 7 otherwise.
    return box.clickedButton() == yes ? 6 : 7;
}
void SetConfirmHook(std::function<int(const QString&)> hook) { g_confirm = std::move(hook); }

int ConfirmYesNoCancel(const QString& message)
{
    if (g_confirm3)
        return g_confirm3(message);
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), message, QMessageBox::NoButton, activeParent());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.exec();
    // Returns 6 for Yes, 7 for No, and 2 for Cancel or any other way of closing the box.
    return box.clickedButton() == yes ? 6 : box.clickedButton() == no ? 7 : 2;
}
void SetConfirmYesNoCancelHook(std::function<int(const QString&)> hook) { g_confirm3 = std::move(hook); }

bool StartProgram(const QString& program, const QString& workingFolder)
{
    if (g_start)
        return g_start(program, workingFolder);
    // The program starts detached with no arguments, and the result says only whether it could be
    // started.
    return QProcess::startDetached(program, {}, workingFolder);
}
void SetStartProgramHook(std::function<bool(const QString&, const QString&)> hook) { g_start = std::move(hook); }

void EndProgram(int code)
{
    if (g_end)
        return g_end(code);
    RunExitProcs();
    std::fflush(nullptr);
    // _Exit skips static destructors and atexit handlers, so the exit procedures and the stream
    // flush have to be done by hand first.
    std::_Exit(code);
}
void SetEndProgramHook(std::function<void(int)> hook) { g_end = std::move(hook); }

void AddExitProc(std::function<void()> proc) { exitProcs().push_back(std::move(proc)); }

void RunExitProcs()
{
    // The list is moved out first, so a procedure that registers another one does not change the
    // list being walked. Whatever it adds is not run by this call.
    auto procs = std::move(exitProcs());
    exitProcs().clear();
    for (auto& p : procs)
        p();
    // Calls still queued run last; the queue is below the seams, so it is released from here.
    ReleaseDeferredQueue();
}

QDateTime Now() { return g_now ? g_now() : QDateTime::currentDateTime(); }
void SetNowHook(std::function<QDateTime()> hook) { g_now = std::move(hook); }

QString DeviceId() { return g_device ? g_device() : GetDeviceId(); }
void SetDeviceIdHook(std::function<QString()> hook) { g_device = std::move(hook); }

QString ProgramVersion()
{
    if (g_version)
        return g_version();
    // Read from the marker itself, hidden from the optimiser: a copy whose marker was stamped
    // with another version (the publisher's tool does that) reports that version.
    const char* marker = kLumoVersionMarker;
    asm volatile("" : "+r"(marker));
    // The version is the text after the first '=', with the line feed trimmed off.
    return QString::fromLatin1(std::strchr(marker, '=') + 1).trimmed();
}
void SetProgramVersionHook(std::function<QString()> hook) { g_version = std::move(hook); }

void ResetAll()
{
    g_modal = nullptr;
    g_error = nullptr;
    g_message = nullptr;
    g_confirm = nullptr;
    g_confirm3 = nullptr;
    g_start = nullptr;
    g_end = nullptr;
    g_now = nullptr;
    g_device = nullptr;
    g_version = nullptr;
}

void Guard(const std::function<void()>& body)
{
    // Deferred calls wait while the handler runs, even through its repaint pumps.
    TDeferredHold hold;
    try {
        body();
    } catch (const Exception& e) {
        // Exceptions of other types propagate, but the hold's destructor still runs and may resume
        // deferred calls that were held.
        ShowError(e.Message);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace Seams
