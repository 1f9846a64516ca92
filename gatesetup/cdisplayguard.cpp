#include "cdisplayguard.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdio>
#include <unistd.h>

namespace
{

struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QVector<HeldMessage> &heldMessages()
{
    static QVector<HeldMessage> messages;
    return messages;
}

void holdOrDie(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt calls this only when no platform plugin could connect: the program cannot show a
        // single window. The held warnings only repeat the cause in the plugin's own words.
        const QByteArray line = CDisplayGuard::noDisplayLine(qgetenv("DISPLAY"));
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        // Not exit(): the half-built application object must not be torn down.
        ::_exit(CDisplayGuard::NoDisplayStatus);
    }
    heldMessages().append({type, context.file, context.line, context.function, context.category,
                           text});
}

} // namespace

CDisplayGuard::CDisplayGuard() : previous(qInstallMessageHandler(holdOrDie)) {}

CDisplayGuard::~CDisplayGuard()
{
    done();
}

void CDisplayGuard::done()
{
    if (!armed) return;
    armed = false;
    qInstallMessageHandler(previous);
    const QVector<HeldMessage> messages = std::move(heldMessages());
    heldMessages().clear();
    for (const HeldMessage &message : messages) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        previous(message.type, context, message.text);
    }
}

QByteArray CDisplayGuard::noDisplayLine(const QByteArray &display)
{
    const QString where = display.isEmpty()
                              ? QStringLiteral("(переменная DISPLAY не задана)")
                              : QStringLiteral("«%1»").arg(QString::fromUtf8(display));
    return QStringLiteral("gatesetup: не удалось подключиться к дисплею %1; программе нужен "
                          "графический сеанс\n")
        .arg(where)
        .toUtf8(); // as the usage line: the locale may not be set up yet
}
