#pragma once
#include <QFrame>

// A read-only memo for short texts: lines break at blanks and at the text's own line breaks,
// never inside a word or a CJK phrase, and the font shrinks (to 10 px at least) rather than
// hiding lines behind a scroll bar.
class TMemo : public QFrame {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    QString toPlainText() const { return m_text; }
    // Memos here are always read-only; kept for the form code that says so.
    void setReadOnly(bool) {}
    bool isReadOnly() const { return true; }
    // The lines as drawn at the current size and the pixel size of the font they use.
    QStringList DisplayLines(int* pixelSize = nullptr) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
