#ifndef ELIDEDCHECKBOX_H
#define ELIDEDCHECKBOX_H

#include <QCheckBox>
#include <QString>

// A check box whose text is plain text ("&" is no shortcut mark) that never asks for more width
// than its layout gives it: a text that does not fit is shortened in the middle, and the whole
// text is its tool tip.
class ElidedCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit ElidedCheckBox(const QString &text, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString full;
};

#endif // ELIDEDCHECKBOX_H
