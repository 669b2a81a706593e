#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

// A transient message centred over its parent window: fades in, stays, fades out.
class TToast : public QWidget {
    Q_OBJECT
public:
    explicit TToast(QWidget* parent);

    int DisplayTime = 5000;  // ms the message stays fully visible
    int FadeInTime = 300;
    int FadeOutTime = 300;
    bool FitWidthToText = true;
    bool WordWrap = false;
    QColor BoxColor = Qt::black;
    QColor TextColor = Qt::white;
    int FontSize = 14;  // pixels
    Qt::Alignment TextAlign = Qt::AlignLeading;
    int BoxHeight = 50;
    int BoxWidth = 100;

    // Shows the text at once, replacing any message still showing.
    void ShowText(const QString& text);
    QString Text() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QLabel* m_label;
    QTimer* m_hold;
    QPropertyAnimation* m_fade;
};
