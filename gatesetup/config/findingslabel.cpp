/*
 * Each call of setFindings() works out the whole display anew from the findings passed in,
 * matching their places against the fields registered through addField(). The same match feeds
 * both the lines of the label and the marks in the edits, so fields have to be added before
 * findings can show, and a finding that touches none of them is left out.
 */
#include "config/findingslabel.h"

#include <QAction>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>

FindingsLabel::FindingsLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("findingsLabel"));
    // The texts hold what the operator typed: never markup.
    setTextFormat(Qt::PlainText);
    // A long line wraps in the fixed-size window rather than being cut, and never widens it.
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xA0, 0x00, 0x00));
    setPalette(warning);
    hide();
}

void FindingsLabel::addField(const CNetworkCheck::Place &place, QLineEdit *edit)
{
    fields.append({place, edit, nullptr});
}

void FindingsLabel::setFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    QStringList lines; // in the check's order, which follows the fields
    for (const CNetworkCheck::Finding &finding : findings) {
        for (const Field &field : qAsConst(fields)) {
            if (finding.places.contains(field.place)) {
                lines.append(finding.text);
                // One line per finding, even when it concerns two fields here; both of those still
                // get their mark below.
                break;
            }
        }
    }
    const QString text = breakable(lines.join(QLatin1Char('\n')));
    // text() returns the text with its break characters, so the comparison has to come after
    // breakable(); an unchanged text is not set again.
    if (text != this->text()) setText(text);
    setVisible(!lines.isEmpty());

    for (Field &field : fields) {
        QStringList own;
        for (const CNetworkCheck::Finding &finding : findings) {
            if (finding.places.contains(field.place)) own.append(finding.text);
        }
        if (own.isEmpty()) {
            // The mark is hidden, not removed, so the next finding reuses the same action.
            if (field.mark) field.mark->setVisible(false);
            continue;
        }
        if (!field.mark) {
            field.mark = field.edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                               QLineEdit::TrailingPosition);
            field.mark->setObjectName(QStringLiteral("findingMark"));
        }
        field.mark->setToolTip(own.join(QLatin1Char('\n')));
        field.mark->setVisible(true);
    }
}

QString FindingsLabel::breakable(const QString &text)
{
    const int longest = 32;
    QString result;
    result.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > longest) {
            // The break goes ahead of the 33rd character, which then counts as the first of a new
            // run: 70 characters without a blank become pieces of 32, 32 and 6, while exactly 32
            // stay whole.
            result += QChar(0x200B);
            run = 1;
        }
        result += c;
    }
    return result;
}
