/*
 * Refits a check box's label from the kept full text at construction and on each resize, so a
 * widened box regains what was cut.
 */
#include "package/elidedcheckbox.h"

#include "elidedlabel.h"

#include <QStyle>
#include <QStyleOptionButton>

ElidedCheckBox::ElidedCheckBox(const QString &text, QWidget *parent) : QCheckBox(parent), full(text)
{
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    setToolTip(ElidedLabel::plainToolTip(text));
    elide();
}

void ElidedCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    elide();
}

void ElidedCheckBox::elide()
{
    QString shown = full;
    // Until a layout has given the box its width there is nothing to fit.
    if (testAttribute(Qt::WA_Resized)) {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int indicator =
            style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
        // At width 200 with contents starting at 20, the text gets 176 pixels.
        shown = fontMetrics().elidedText(full, Qt::ElideMiddle, qMax(0, width() - indicator - 4));
    }
    // Doubled only after fitting: "&&" is drawn as one "&", so "a&b" is measured as shown.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (shown != text()) setText(shown);
}
