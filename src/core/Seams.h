#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// The few places where the program meets the user or the machine in ways tests must control:
// modal dialogs, message boxes, ending the program, the clock, the device id, the own version.
// Production code calls these, never exec(), QMessageBox, exit() or currentDateTime() directly.
namespace Seams {

// Shows a dialog modally and returns its modal result (6 yes/success, 7 no/exit).
int ExecModal(QDialog* dialog);
void SetModalHook(std::function<int(QDialog*)> hook);

// The application's error display.
void ShowError(const QString& message);
void SetErrorHook(std::function<void(const QString&)> hook);

// An information box.
void ShowMessage(const QString& message);
void SetMessageHook(std::function<void(const QString&)> hook);

// A yes/no question; returns 6 for yes, 7 for no.
int Confirm(const QString& message);
void SetConfirmHook(std::function<int(const QString&)> hook);

// A question with the buttons Yes, No and Cancel; returns 6, 7 or 2.
int ConfirmYesNoCancel(const QString& message);
void SetConfirmYesNoCancelHook(std::function<int(const QString&)> hook);

// Starts a program as a new process in the given working folder; false when it did not start.
bool StartProgram(const QString& program, const QString& workingFolder);
void SetStartProgramHook(std::function<bool(const QString&, const QString&)> hook);

// Ends the program at once with the given exit code. Under a test hook it returns:
// callers must stop their work after calling it.
void EndProgram(int code);
void SetEndProgramHook(std::function<void(int)> hook);
// Procedures run when the program ends, before the deferred call queue is released.
void AddExitProc(std::function<void()> proc);
void RunExitProcs();

QDateTime Now();
void SetNowHook(std::function<QDateTime()> hook);

QString DeviceId();
void SetDeviceIdHook(std::function<QString()> hook);

// The running program's version (four numbers).
QString ProgramVersion();
void SetProgramVersionHook(std::function<QString()> hook);

// Clears every hook back to the production behaviour.
void ResetAll();

// Runs an event handler body; an error it raises goes to the error display, never into Qt.
// Deferred calls do not run while it is on the stack (see TDeferredHold).
void Guard(const std::function<void()>& body);

}  // namespace Seams
