// The module page without a server: the last result of each view and its conditions is kept
// per user, and shown under an "离线" banner when the server cannot be reached.
#include "UMXTJ.h"

#include "Config.h"
#include "DBGatewayDetail.h"
#include "Grid.h"
#include "OfflineCache.h"
#include "PictureButton.h"
#include "PubData.h"
#include "TextSize.h"

#include <QLabel>
#include <QTableView>
#include <QtDebug>

namespace {
// The server out of reach: the gateway's network error, or, once it has switched to the fallback
// address, the access error of a statement whose connection could not even be opened.
bool serverUnreachable(const QString& message)
{
    if (message.startsWith(kNetworkErrorPrefix))
        return true;
    const GatewayDetail::GatewayState& s = GatewayDetail::state();
    return message.startsWith(kAccessErrorPrefix) && s.connection && !s.connection->Connected();
}
}  // namespace

QString TMXTJ::offlineKey(int t, const QString& gridName, const QString& statement) const
{
    // The statement holds the dates and conditions as sent. Not the server address: the fallback
    // serves the same database.
    const TConfig& c = Config();
    return TOfflineCache::MakeKey(
        {c.DatabaseName, QString::number(FModuleID), QString::number(t), gridName, statement});
}

void TMXTJ::KeepShownResult()
{
    if (FOffline || m_shownKey.isEmpty() || FShownTable < 0 || Config().OfflineMaxDays <= 0)
        return;
    // Only the texts are taken here, from the grid; packing and writing go on behind the page,
    // and a failure there is only logged: the figures on screen are fine, only their copy is missing.
    TKeptResult kept;
    if (!CaptureGrid(StringGrid1, TOfflineCache::DefaultMaxBytes, kept)) {
        qInfo("offline copy: result above %lld bytes, not kept", TOfflineCache::DefaultMaxBytes);
        return;
    }
    kept.Query = FShownQuery;
    StoreInBackground(TOfflineCache::UserFile(UserID), UserID, m_shownKey, std::move(kept));
}

bool TMXTJ::showKeptResult(const QString& error, int t, const QString& key, QString& note)
{
    note.clear();
    if (!serverUnreachable(error))
        return false;
    TOfflineCache cache(TOfflineCache::UserFile(UserID), OfflineKeyOf(UserID));
    TKeptResult kept;
    const bool found = cache.Load(key, kept);
    note = cache.Note();
    if (!note.isEmpty())
        qWarning("offline copy: %s", qPrintable(note));
    if (!found)
        return false;
    if (!ShowKeptResultInGrid(kept, StringGrid1)) {
        note = QStringLiteral("离线数据已损坏，已略过。");
        return false;
    }
    // The page's own result of this view no longer is what the grid shows: the chart, the
    // drill-down and the export read it, so they wait for the next query.
    DataSets[t] = nullptr;
    if (PanelFind && !PanelFind->isHidden())
        applyFind();
    StringGrid1->View()->scrollToTop();
    FShownTable = t;
    m_shownOptions = ViewOptions();  // the kept result is the one of this statement
    FShownQuery = kept.Query;
    m_shownKey = key;
    m_conditionLineWhole = false;
    setOffline(true, kept.Query.QueryTime);
    updateViewStale();
    updateEmptyState();
    return true;
}

void TMXTJ::setOffline(bool on, const QDateTime& dataTime)
{
    FOffline = on;
    for (TPictureButton* b : {btnAdd, btnModify, btnDel, btnSave, btnCancel})
        if (b)
            b->setEnabled(!on);
    if (on) {
        if (btnChart)
            btnChart->hide();
        btnExport->hide();
    }
    showBanner(on ? QStringLiteral("离线 · 数据时间 %1").arg(dataTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                  : QString(),
               QStringLiteral("#C0570C"));
}

void TMXTJ::setDataDelay(int seconds)
{
    if (FOffline)
        return;  // the offline banner says more
    showBanner(seconds > 0 ? QStringLiteral("数据延迟 %1 秒").arg(seconds) : QString(), QStringLiteral("#7A5C00"));
}

void TMXTJ::showBanner(const QString& text, const QString& background)
{
    if (!LabelOffline) {
        if (text.isEmpty())
            return;
        LabelOffline = new QLabel(m_owner);
        LabelOffline->setObjectName(QStringLiteral("LabelOffline"));
        LabelOffline->setTextFormat(Qt::PlainText);
        LabelOffline->setFont(PixelFont(LabelOffline->font(), 17));
        LabelOffline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (!text.isEmpty()) {
        LabelOffline->setText(text);
        LabelOffline->setStyleSheet(
            QStringLiteral("QLabel { color: #FFFFFF; background: %1; font-weight: bold; padding: 0 10px; }")
                .arg(background));
    }
    LabelOffline->setVisible(!text.isEmpty());
    LabelOffline->raise();
    layoutPage();
}
