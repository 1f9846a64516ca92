#ifndef MODALCATCHER_H
#define MODALCATCHER_H

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

// Answers the modal message boxes a test provokes. While it lives, a repeating timer looks at
// QApplication::activeModalWidget(); when that is a QMessageBox it records the window title and
// texts and clicks the chosen button (by default the box's accept button, else its first one),
// so a blocking exec() returns and the test goes on.
//
//     ModalCatcher catcher;
//     store.writeToXmlFile();
//     QCOMPARE(catcher.count(), 1);
//     QCOMPARE(catcher.boxes().first().text, expectedText);
class ModalCatcher : public QObject
{
public:
    struct Box {
        QString title;
        QString text;
        Qt::TextFormat format;
        QString informativeText; // as shown: markup taken away
        // The button Return presses (NoButton when the box has none of its standard buttons).
        QMessageBox::StandardButton defaultButton;
    };

    explicit ModalCatcher(QMessageBox::StandardButton answer = QMessageBox::NoButton,
                          int intervalMs = 20, QObject *parent = nullptr)
        : QObject(parent), m_answer(answer)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    // The boxes closed so far, oldest first.
    const QList<Box> &boxes() const { return m_boxes; }
    int count() const { return m_boxes.size(); }
    // The boxes closed so far as "title: text", one a line, oldest first.
    QStringList shown() const
    {
        QStringList lines;
        for (const Box &box : m_boxes)
            lines << box.title + QStringLiteral(": ") + box.text;
        return lines;
    }
    void clear() { m_boxes.clear(); }

    // Which button later boxes get (NoButton: accept role, else the first button).
    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

    void stop() { m_timer.stop(); }

private:
    void tick()
    {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            m_lastBox = nullptr;
            return;
        }
        if (box == m_lastBox) return; // already answered, still closing
        m_lastBox = box;
        QTextDocument informative;
        informative.setHtml(box->informativeText());
        m_boxes.append({box->windowTitle(), box->text(), box->textFormat(),
                        informative.toPlainText(), box->standardButton(box->defaultButton())});
        QAbstractButton *button = nullptr;
        if (m_answer != QMessageBox::NoButton) button = box->button(m_answer);
        if (!button) {
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *candidate : buttons) {
                if (box->buttonRole(candidate) == QMessageBox::AcceptRole) {
                    button = candidate;
                    break;
                }
            }
            if (!button && !buttons.isEmpty()) button = buttons.first();
        }
        if (button)
            button->click();
        else
            box->done(0);
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QPointer<QMessageBox> m_lastBox;
    QList<Box> m_boxes;
};

#endif // MODALCATCHER_H
