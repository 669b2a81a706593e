/*
 * Holds the chosen text size for the whole process and stores it under a per-user key in the
 * settings file. Any real change signals the shared notifier so that open pages rescale.
 */
#include "TextSize.h"

#include "PubData.h"
#include "PubFunc.h"

#include <cmath>

namespace {
TTextSize g_size = TTextSize::Standard;

QString settingKey() { return QStringLiteral("TextSize%1").arg(UserID); }
}  // namespace

QStringList TextSizeNames() { return {QStringLiteral("标准"), QStringLiteral("大"), QStringLiteral("特大")}; }

TTextSize CurrentTextSize() { return g_size; }

double TextScale()
{
    switch (g_size) {
    case TTextSize::Large:
        return 1.25;
    case TTextSize::ExtraLarge:
        return 1.5;
    default:
        return 1.0;
    }
}

// The length is rounded half away from zero, so a designed 26 at 大 gives 32.5 and then 33.
int ScaledLength(int designed) { return int(std::lround(designed * TextScale())); }

TTextSizeNotifier* TextSizeNotifier()
{
    static TTextSizeNotifier notifier;
    return &notifier;
}

void SetTextSize(TTextSize size)
{
    const bool changed = size != g_size;
    g_size = size;
    // Before sign-in, UserID is not positive, so the size applies only for the session and is not
    // saved.
    if (UserID > 0)
        WriteIniString(QStringLiteral("lumo_cy"), settingKey(), QString::number(int(size)));
    if (changed)
        emit TextSizeNotifier()->Changed();
}

void LoadTextSize()
{
    bool ok = false;
    const int v = ReadIniString(QStringLiteral("lumo_cy"), settingKey()).trimmed().toInt(&ok);
    // A missing, non-numeric or out-of-range stored value falls back to 标准. The signal fires only
    // when the loaded size differs from the current one.
    const TTextSize size = ok && v >= 0 && v <= 2 ? TTextSize(v) : TTextSize::Standard;
    if (size != g_size) {
        g_size = size;
        emit TextSizeNotifier()->Changed();
    }
}
