#include "elidedlabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextDocument>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The width the layout gives, however long the text: the text adapts, not the window.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    full = text;
    setToolTip(plainToolTip(text));
    elide();
}

QString ElidedLabel::plainToolTip(const QString &text)
{
    // A tool tip that looks like markup is shown as markup: a path or a tool's output holding
    // "<b>" or "<img …>" must show as the text it is, so the tip is always escaped rich text.
    // Its lines wrap at blanks, so that a long caption stays on the screen.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide()
{
    // Until a layout has given the label its width there is nothing to fit.
    if (!testAttribute(Qt::WA_Resized)) {
        setText(full);
        return;
    }
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    QStringList lines = full.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, room);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != text()) setText(shown);
}
