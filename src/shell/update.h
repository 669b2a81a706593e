#pragma once
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class TFmLogin;

// One GET on the web server: the primary server first, the fallback when that fails in any way.
// True when either answered with success; Text is the answer (empty for an empty answer) and
// UsedPrimary tells which server it came from. Path starts with "/" and is already encoded.
bool WebGetText(const QString& Path, bool& UsedPrimary, QString& Text);

// The update list's versions from the server's text: line 1 "VER" and the newest version, an
// optional line 2 with three label characters and the minimum version; blanks and tabs are
// dropped wherever they stand. False when the text is not such a list, or when a version is not
// one CompareVersion can read (a list the program cannot compare against is no list), or when the
// minimum is above the newest version.
bool ParseUpdateList(const QString& Text, QString& Newest, QString& Minimum);

// Reads the update list (with a publisher key configured, only together with its valid detached
// signature lumo_cy.exe.txt.sig from the same server), stores the minimum version (NeedMinVer) and, when newer than the
// running program, the newest version (HaveNewVer), each only when it changed. True when the
// list names a newer version; Message says what was found.
bool CheckUpdateList(QString& Message, bool& UsedPrimary);

// Progress of a download: a percentage, or -1 with the bytes received so far when the server
// announced no size.
using TDownloadProgress = std::function<void(int percent, qint64 received)>;

// Fetches the newest program from the server that answered the list, checks its signature
// against the configured publisher key, puts it into the program folder as the staging copy,
// starts it and ends this program. Returns only when no new program was started; Message then
// says why.
void DownloadUpdate(QString& Message, const TDownloadProgress& Progress);

// The user's program folder (application data + "lumo_cy/"), with a trailing separator.
QString ProgramFolder();
// Creates the program folder when missing and keeps it the user's alone (0700); false when it
// cannot be made.
bool MakeProgramFolder();

// The background check, once per run, started by the first login dialog that may sign in.
// It uses the web server and the settings file, never the database, and shows its result in
// the dialog through a blocking call on the UI thread, only while the dialog is open and visible.
class TThreadCheckUpdate : public QThread {
    Q_OBJECT
public:
    explicit TThreadCheckUpdate(TFmLogin* owner);

    QString sErrMsg;               // written by the worker before the UI thread shows it
    QPointer<TFmLogin> OwnerForm;  // used on the UI thread only
    std::atomic<bool> OwnerClosed = false;

    void ShowNewVersion();
    void ShowCheckResult();

protected:
    void run() override;  // Execute
};

// Handler of the login dialog's update button (by its text "检查更新" or "立即更新").
void btnCheckUpdateClick(TFmLogin* Form);
// Shows download progress in the dialog's update label, at most every 500 ms.
void callback_percent(TFmLogin* Form, int percent, qint64 received = 0);

// Plugs the update check into the login dialog; called once at start-up.
void InstallUpdateHooks();
// The background check of this run, if one was started.
TThreadCheckUpdate* UpdateCheckThread();
// Lets the next login dialog start a new check (tests); waits for a running one to end.
void ResetUpdateCheckForTests();
// At program end: true when the check is still running (the process must not run static
// destructors under it).
bool UpdateCheckStillRunning();
