#include "config/ntppage.h"

#include "config/addresspatterns.h"
#include "config/cxmlntphandler.h"
#include "config/findingslabel.h"
#include "config/pagenotes.h"
#include "config/settingslines.h"
#include "pageids.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>

namespace
{

const QString serverKey = QStringLiteral("server_ip");
const QString restrictKey = QStringLiteral("restrict_server");
const QString serverKeyword = QStringLiteral("server");
const QString restrictKeyword = QStringLiteral("restrict");

} // namespace

NtpPage::NtpPage(CXmlNtpHandler *store, QWidget *parent)
    // The store's map object is a QMultiMap (its getMap() says so); the page needs the
    // multi-valued insert for the additional lines.
    : QWizardPage(parent), handler(store),
      map(static_cast<QMultiMap<QString, QString> *>(store->getMap()))
{
    setSubTitle(tr("<b><font size =\"+2\">Настройка системы единого времени</font></b>"));

    // Shown only when the file holds no settings for the page.
    noSettingsLabel = new QLabel;
    noSettingsLabel->setObjectName(QStringLiteral("noSettingsLabel"));
    noSettingsLabel->setWordWrap(true);
    // It may quote a whole line of the file: it wraps, and never widens the window.
    noSettingsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    noSettingsLabel->hide();

    serverLabel = new QLabel(tr("&IP-адрес сервера:"));
    serverLabel->setObjectName(QStringLiteral("serverLabel"));
    serverEdit = new QLineEdit;
    serverEdit->setObjectName(QStringLiteral("serverEdit"));
    serverEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QLatin1String(ipv4OrHostNameRegExp)), this));
    serverLabel->setBuddy(serverEdit);
    findingsLabel = new FindingsLabel;
    findingsLabel->addField(CNetworkCheck::timeServerPlace, serverEdit);

    additionalParametersLabel = new QLabel(tr("Дополнительные параметры:"));
    additionalParametersLabel->setObjectName(QStringLiteral("additionalParametersLabel"));
    additionalParametersEdit = new QTextEdit;
    additionalParametersEdit->setObjectName(QStringLiteral("additionalParametersEdit"));
    additionalParametersEdit->setAcceptRichText(false);

    auto *grid = new QGridLayout;
    grid->addWidget(noSettingsLabel, 0, 0, 1, 2);
    grid->addWidget(serverLabel, 1, 0);
    grid->addWidget(serverEdit, 1, 1);
    grid->addWidget(findingsLabel, 2, 0, 1, 2);
    grid->addWidget(additionalParametersLabel, 3, 0);
    grid->addWidget(additionalParametersEdit, 4, 0, 2, 2);
    setLayout(grid);

    load();
}

int NtpPage::nextId() const
{
    return PageId::Finish;
}

void NtpPage::load()
{
    usable = !map->isEmpty();
    serverLine = map->value(serverKey);
    restrictLine = map->value(restrictKey);
    const auto server = map->constFind(serverKey);
    if (server != map->cend()) {
        const SettingsLines::ValueWord word =
            SettingsLines::valueWord(server.value(), serverKeyword, true);
        if (word.valid) {
            serverEdit->setText(word.value);
        } else {
            noSettingsLabel->setText(
                PageNotes::showWhole(serverEdit, serverLabel, server.value(), word.why));
            noSettingsLabel->show();
        }
    }
    // Plain text: a line holding "<" or "&" must come back as it was, not as markup.
    additionalParametersEdit->setPlainText(SettingsLines::appendText(*map));
    if (!usableMap()) {
        noSettingsLabel->setText(PageNotes::unavailable(
            handler->filePath(), handler->refusal(),
            tr("В файле %1 нет настроек службы времени. Поля доступны только для чтения.")
                .arg(handler->filePath())));
        noSettingsLabel->show();
        serverEdit->setReadOnly(true);
        additionalParametersEdit->setReadOnly(true);
    }

    // Connected after filling, so showing the stored values stores and writes nothing.
    connect(serverEdit, &QLineEdit::textChanged, this, &NtpPage::slotSetIP);
    connect(additionalParametersEdit, &QTextEdit::textChanged, this,
            &NtpPage::slotSetAdditionalParameters);
}

QMultiMap<QString, QString> *NtpPage::usableMap() const
{
    return usable ? map : nullptr;
}

void NtpPage::networkValues(CNetworkCheck::Settings &settings) const
{
    settings.timeServer = serverEdit->text();
    settings.timeServerInUse = usableMap() != nullptr;
}

void NtpPage::showFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    findingsLabel->setFindings(findings);
}

void NtpPage::slotSetIP(const QString &text)
{
    QMultiMap<QString, QString> *settings = usableMap();
    if (!settings || serverEdit->isReadOnly()) return;
    const QString address = text.trimmed();
    if (address.isEmpty()) {
        // No server line without a server: ntpd refuses the whole file for it.
        SettingsLines::removeFirst(*settings, serverKey);
        SettingsLines::removeFirst(*settings, restrictKey);
    } else {
        // Only the address word changes; the options stand as the file had them, and lines
        // the file lacked come as the delivered file has them.
        serverLine = serverLine.isEmpty()
                         ? QStringLiteral("server %1 iburst").arg(address)
                         : SettingsLines::withValueWord(serverLine, serverKeyword, address);
        restrictLine = restrictLine.isEmpty()
                           ? QStringLiteral("restrict %1 notrap noquery").arg(address)
                           : SettingsLines::withValueWord(restrictLine, restrictKeyword, address);
        SettingsLines::setFirst(*settings, serverKey, serverLine);
        SettingsLines::setFirst(*settings, restrictKey, restrictLine);
    }
    handler->writeToXmlFile();
    emit addressesEdited();
}

void NtpPage::slotSetAdditionalParameters()
{
    QMultiMap<QString, QString> *settings = usableMap();
    if (!settings) return;
    SettingsLines::setAppendLines(*settings, additionalParametersEdit->toPlainText());
    handler->writeToXmlFile();
}
