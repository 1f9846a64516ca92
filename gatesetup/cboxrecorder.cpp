#include "cboxrecorder.h"

#include "crunlog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMessageBox>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace
{

// "&Да" is recorded as "Да", and "R&&D" as "R&D".
QString withoutShortcutMark(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text.at(i);
    }
    return plain;
}

// What the operator read: a text shown as rich text is recorded without its markup.
QString plain(const QString &text, Qt::TextFormat format)
{
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace

CBoxRecorder::CBoxRecorder(QObject *parent) : QObject(parent) {}

bool CBoxRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // A box is recorded as it is shown, and its answer as it goes; nothing is ever filtered out.
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    auto *box = qobject_cast<QMessageBox *>(watched);
    if (!box) return false;

    if (event->type() == QEvent::Show) {
        QString shown = plain(box->text(), box->textFormat());
        // The informative text is always read as Qt guesses it.
        if (!box->informativeText().isEmpty())
            shown += QLatin1Char('\n') + plain(box->informativeText(), Qt::AutoText);
        const int lineEnd = shown.indexOf(QLatin1Char('\n'));
        CRunLog::record(
            CRunLog::entry(QStringLiteral("box: %1: %2")
                               .arg(CRunLog::oneLine(box->windowTitle()), shown.left(lineEnd)),
                           lineEnd < 0 ? QString() : shown.mid(lineEnd + 1)));
    } else if (QAbstractButton *button = box->clickedButton()) {
        CRunLog::record(
            QStringLiteral("answer: %1: %2")
                .arg(CRunLog::oneLine(box->windowTitle()), withoutShortcutMark(button->text())));
    }
    return false;
}
