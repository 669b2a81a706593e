#include "update.h"

#include "AtomicFile.h"
#include "Config.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "HttpClient.h"
#include "PictureButton.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Signature.h"
#include "ULogin.h"
#include "Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("lumo_cy");
const QString kListPath = QStringLiteral("/lumo_cy/lumo_cy.exe.txt");
// The publisher's detached signature of the list's bytes, beside it on the server.
const QString kListSignaturePath = kListPath + QStringLiteral(".sig");
const QString kPackagePath = QStringLiteral("/lumo_cy/lumo_cy.exe") + QStringLiteral(".zip");
const QString kProgramName = QStringLiteral("lumo_cy.exe");
// The publisher's detached signature of the program, beside it in the package.
const QString kSignatureName = QStringLiteral("lumo_cy.exe.sig");
// The package holds the program and its signature, read into memory only: no program of ours
// comes near 64 MB, and a package of more entries than a handful is none of the publisher's.
constexpr qint64 kEntryLimit = qint64(64) << 20;
constexpr int kEntryCountLimit = 16;
// Whole-request bounds besides stall detection: a server sending a byte now and then must not
// hold the window. The package gets ten minutes (a large program over a slow shop link).
constexpr int kTextDeadlineMs = 30 * 1000;
constexpr int kPackageDeadlineMs = 10 * 60 * 1000;

const QString kMsgNoList = QStringLiteral("无法访问网络!(读取更新列表时出错)");
const QString kMsgLatest = QStringLiteral("当前已是最新版本!");
const QString kMsgFound = QStringLiteral("发现有新版本!");
const QString kMsgDownload = QStringLiteral("下载更新文件时出错!");
const QString kMsgUnpack = QStringLiteral("更新包解压出错,请重试或联系网管");
const QString kMsgVersion = QStringLiteral("更新包的版本与更新列表不符,已拒绝安装");
const QString kTextCheck = QStringLiteral("检查更新");
const QString kTextUpdate = QStringLiteral("立即更新");
const QString kDownloading = QStringLiteral("正在下载更新..");

TThreadCheckUpdate* g_thread = nullptr;  // UI thread only
qint64 g_lastShownMs = 0;                // UI thread only

QString WebBase(const QString& server)
{
    return QStringLiteral("http://") + server + QLatin1Char(':') + QString::number(Config().WebPort);
}

void writeIfChanged(const QString& key, const QString& value)
{
    if (ReadIniString(kSection, key) != value)
        WriteIniString(kSection, key, value);
}

void setLabel(QLabel* label, const QString& text, bool red)
{
    label->setStyleSheet(red ? QStringLiteral("color: #FF0000") : QStringLiteral("color: #000000"));
    label->setText(text);
}

// Repaints without taking user input: a tap during a blocking check or download must not
// start a sign-in or close the dialog underneath it. Such taps are handled afterwards.
void repaintNow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

TDownloadProgress progressOf(TFmLogin* form)
{
    QPointer<TFmLogin> f(form);
    return [f](int percent, qint64 received) {
        if (f)
            callback_percent(f, percent, received);
    };
}
}  // namespace

namespace {
// The raw answer of the first server that answers, as WebGetText describes.
bool webGet(const QString& Path, bool& UsedPrimary, QByteArray& Body)
{
    UsedPrimary = true;
    THttpResult answer =
        HttpGet(WebBase(Config().PrimaryServer) + Path, 3000, 8000, {}, kHttpTextLimit, kTextDeadlineMs);
    if (!answer.ok) {
        UsedPrimary = false;
        answer = HttpGet(WebBase(Config().FallbackServer) + Path, 8000, 8000, {}, kHttpTextLimit, kTextDeadlineMs);
        if (!answer.ok)
            return false;
    }
    Body = answer.body;
    return true;
}
}  // namespace

bool WebGetText(const QString& Path, bool& UsedPrimary, QString& Text)
{
    Text.clear();
    QByteArray body;
    if (!webGet(Path, UsedPrimary, body))
        return false;
    // The answer comes in the system's ANSI code page of the Chinese Windows the server side
    // runs on, i.e. GBK; we decode GBK explicitly rather than with this machine's locale.
    if (!body.isEmpty())
        Text = Gbk::Decode(body);
    return true;
}

QString ProgramFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("lumo_cy")) + QLatin1Char('/');
}

bool MakeProgramFolder()
{
    const QString folder = ProgramFolder();
    // Another user who may write here could swap the program the desktop entries start.
    return QDir().mkpath(folder) &&
           QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                             QFile::WriteUser | QFile::ExeUser);
}

bool ParseUpdateList(const QString& Text, QString& Newest, QString& Minimum)
{
    Newest.clear();
    Minimum.clear();
    if (Text.size() <= 3)
        return false;
    QString text = Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    if (!text.startsWith(QLatin1String("VER")))
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString newest = lines.at(0).mid(3);
    const QString minimum = lines.size() > 1 ? lines.at(1).mid(3) : QString();
    // Stored unread, a minimum the comparison raises on would keep every later login dialog
    // from checking the version; a newest one would end the check with no word.
    if (!IsVersionText(newest) || !IsVersionText(minimum))
        return false;
    // No real list asks for a minimum above its own newest version: stored, it would lock
    // every sign-in out with no update to lift it.
    if (CompareVersion(minimum, newest) > 0)
        return false;
    Newest = newest;
    Minimum = minimum;
    return true;
}

namespace {
// With a publisher key configured, the list counts only with its signature from the same server:
// a forged minimum would otherwise lock every sign-in out.
bool listSigned(const QByteArray& list, bool usedPrimary)
{
    const QString key = Config().UpdatePublicKey;
    if (key.isEmpty())
        return true;
    const QString server = usedPrimary ? Config().PrimaryServer : Config().FallbackServer;
    const int timeout = usedPrimary ? 3000 : 8000;
    const THttpResult sig = HttpGet(WebBase(server) + kListSignaturePath, timeout, timeout, {}, 4096, kTextDeadlineMs);
    return sig.ok && Signature::Verify(list, sig.body, key);
}

// CheckUpdateList, also giving the list's newest version.
bool checkList(QString& Message, bool& UsedPrimary, QString& newest)
{
    UsedPrimary = true;
    Message.clear();
    newest.clear();
    QString minimum;
    QByteArray list;
    const bool valid = webGet(kListPath, UsedPrimary, list) && listSigned(list, UsedPrimary) &&
                       ParseUpdateList(Gbk::Decode(list), newest, minimum);
    if (!valid) {
        Message = kMsgNoList;
        return false;
    }
    // Without a publisher key nothing vouches for the list: its minimum could lock every sign-in
    // with no update able to lift it, so only its newest version is shown.
    if (Config().UpdatePublicKey.isEmpty())
        minimum.clear();
    writeIfChanged(QStringLiteral("NeedMinVer"), minimum);
    if (CompareVersion(newest, GetFileVersion(QString())) <= 0) {
        writeIfChanged(QStringLiteral("HaveNewVer"), QString());
        Message = kMsgLatest;
        return false;
    }
    writeIfChanged(QStringLiteral("HaveNewVer"), newest);
    Message = kMsgFound;
    return true;
}
}  // namespace

bool CheckUpdateList(QString& Message, bool& UsedPrimary)
{
    QString newest;
    return checkList(Message, UsedPrimary, newest);
}

void DownloadUpdate(QString& Message, const TDownloadProgress& Progress)
{
    bool usedPrimary = true;
    QString newest;
    if (!checkList(Message, usedPrimary, newest))
        return;
    Message.clear();

    // Only the server that answered the list is asked, with its own time-outs.
    const QString server = usedPrimary ? Config().PrimaryServer : Config().FallbackServer;
    const int timeout = usedPrimary ? 3000 : 8000;
    qint64 total = 0;
    const THttpResult answer = HttpGet(
        WebBase(server) + kPackagePath, timeout, timeout,
        [&](qint64 received, qint64 announced) {
            if (announced > 0)
                total = announced;
            // Nothing to show before the first bytes (the size is not known yet either).
            if (Progress && received > 0)
                Progress(total > 0 ? int(received * 100 / total) : -1, received);
        },
        kHttpPackageLimit, kPackageDeadlineMs);
    if (answer.ok && Progress)
        Progress(100, answer.body.size());
    if (!answer.ok || answer.body.size() < 4) {
        Message = kMsgDownload;
        return;
    }

    // Nothing reaches the disk before the signature has passed; the bytes checked are the bytes installed.
    QList<QByteArray> entries;
    if (!ReadZipEntries(answer.body, {kProgramName, kSignatureName}, kEntryCountLimit, kEntryLimit, entries)) {
        Message = kMsgUnpack;
        return;
    }
    const QByteArray& program = entries.at(0);
    const QByteArray& signature = entries.at(1);
    if (program.isEmpty() || !Signature::Verify(program, signature, Config().UpdatePublicKey)) {
        Message = kMsgDownload;
        return;
    }
    // A signature says who made a program, not which one: an old signed package served under a
    // newer list would otherwise be installed, and started at every launch from then on.
    const QString version = VersionInBytes(program);
    if (version.isEmpty() || CompareVersion(version, newest) != 0 ||
        CompareVersion(version, GetFileVersion(QString())) <= 0) {
        Message = kMsgVersion;
        return;
    }

    // Only the signed program goes into the program folder: other entries are not covered by
    // the signature, and files beside the program could be loaded by it.
    const QString folder = ProgramFolder();
    const QString staging = folder + kProgramName;
    if (!MakeProgramFolder() || !AtomicFile::Write(staging, program, 0755)) {
        Message = kMsgUnpack;
        return;
    }

    Seams::StartProgram(staging, folder);
    Seams::EndProgram(0);
}

TThreadCheckUpdate::TThreadCheckUpdate(TFmLogin* owner) : OwnerForm(owner) {}

void TThreadCheckUpdate::run()
{
    bool newer = false;
    try {
        bool usedPrimary = true;
        newer = CheckUpdateList(sErrMsg, usedPrimary);
    } catch (...) {
        return;  // a list the program cannot read ends the check without a word
    }
    if (OwnerClosed)
        return;
    // This object lives on the UI thread: the call runs there while the worker waits.
    QMetaObject::invokeMethod(
        this, [this, newer] { newer ? ShowNewVersion() : ShowCheckResult(); }, Qt::BlockingQueuedConnection);
}

void TThreadCheckUpdate::ShowNewVersion()
{
    if (!OwnerClosed && OwnerForm && OwnerForm->isVisible())
        setLabel(OwnerForm->LabelOuter, sErrMsg, true);
}

void TThreadCheckUpdate::ShowCheckResult()
{
    if (!OwnerClosed && OwnerForm && OwnerForm->isVisible())
        setLabel(OwnerForm->LabelOuter, sErrMsg, false);
}

void callback_percent(TFmLogin* Form, int percent, qint64 received)
{
    const qint64 now = Seams::Now().toMSecsSinceEpoch();
    if (now - g_lastShownMs <= 500)
        return;
    g_lastShownMs = now;
    // Without an announced size the amount received is all there is to show.
    Form->LabelUpdateInfo->setText(percent >= 0
                                       ? kDownloading + QString::number(percent) + QLatin1Char('%')
                                       : kDownloading + QString::number(received / 1024) + QStringLiteral("KB"));
    repaintNow();
}

void btnCheckUpdateClick(TFmLogin* Form)
{
    QLabel* label = Form->LabelUpdateInfo;
    TPictureButton* button = Form->btnCheckUpdate;
    const QString caption = button->text();
    QString msg;
    if (caption == kTextCheck) {
        setLabel(label, QStringLiteral("读取更新中.."), true);
        Form->setCursor(Qt::WaitCursor);
        button->setEnabled(false);
        repaintNow();
        bool newer = false;
        try {
            bool usedPrimary = true;
            newer = CheckUpdateList(msg, usedPrimary);
        } catch (const std::exception&) {
            newer = false;
        }
        Form->unsetCursor();
        button->setEnabled(true);
        if (!Config().UpdatePublicKey.isEmpty() &&
            CompareVersion(ReadIniString(kSection, QStringLiteral("NeedMinVer")), GetFileVersion(QString())) > 0) {
            Form->ButtonLogin->setEnabled(false);
            Form->ButtonLogin->setText(QStringLiteral("失效"));
        }
        if (!newer) {
            setLabel(label, msg, true);
            return;
        }
        setLabel(label, kDownloading, true);
        button->setText(kTextUpdate);
        button->setEnabled(false);
        repaintNow();
        try {
            DownloadUpdate(msg, progressOf(Form));
        } catch (...) {
            button->setEnabled(true);
            throw;
        }
        setLabel(label, msg, true);
        button->setEnabled(true);
    } else if (caption == kTextUpdate) {
        button->setEnabled(false);
        setLabel(label, kDownloading, true);
        repaintNow();
        try {
            DownloadUpdate(msg, progressOf(Form));
        } catch (...) {
            setLabel(label, msg, true);
            button->setEnabled(true);
            throw;
        }
        setLabel(label, msg, true);
        button->setEnabled(true);
    }
}

void InstallUpdateHooks()
{
    TFmLogin::StartUpdateCheck = [](TFmLogin* form) {
        if (g_thread)
            return;  // once per run
        g_thread = new TThreadCheckUpdate(form);
        g_thread->start();
    };
    TFmLogin::UpdateCheckOwnerClosed = [](TFmLogin*) {
        if (g_thread)
            g_thread->OwnerClosed = true;
    };
    TFmLogin::CheckUpdateClicked = [](TFmLogin* form) { btnCheckUpdateClick(form); };
}

TThreadCheckUpdate* UpdateCheckThread() { return g_thread; }

void ResetUpdateCheckForTests()
{
    if (!g_thread)
        return;
    g_thread->OwnerClosed = true;
    // The worker may be waiting for this thread to show its result: keep events flowing.
    while (!g_thread->wait(10))
        QCoreApplication::processEvents();
    delete g_thread;
    g_thread = nullptr;
}

bool UpdateCheckStillRunning() { return g_thread && !g_thread->isFinished(); }
