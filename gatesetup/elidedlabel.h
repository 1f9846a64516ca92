#ifndef ELIDEDLABEL_H
#define ELIDEDLABEL_H

#include <QLabel>
#include <QString>

// A plain-text label that never asks for more width than its layout gives it: each line of its
// text that does not fit is shortened in the middle, where a path keeps its start and its file
// name, and the whole text is its tool tip, shown as plain text too.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return full; }

    // `text` as a tool tip that shows it as it is, even when it looks like markup.
    static QString plainToolTip(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString full;
};

#endif // ELIDEDLABEL_H
