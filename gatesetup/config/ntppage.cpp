#include "config/ntppage.h"

#include "config/addresspatterns.h"
#include "config/cxmlntphandler.h"
#include "config/findingslabel.h"
#include "config/settingslines.h"
#include "pageids.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>

namespace
{

const QLatin1String serverPrefix("server ");
const QLatin1String serverSuffix(" iburst");

// The address part of a server line: without "server " and " iburst" (a line too short for
// both keeps everything after the prefix).
QString serverAddress(const QString &line)
{
    const int cut = serverPrefix.size() + serverSuffix.size();
    return line.size() >= cut ? line.mid(serverPrefix.size(), line.size() - cut)
                              : line.mid(serverPrefix.size());
}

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
    const auto server = map->constFind(QStringLiteral("server_ip"));
    if (server != map->cend()) serverEdit->setText(serverAddress(server.value()));
    // Plain text: a line holding "<" or "&" must come back as it was, not as markup.
    additionalParametersEdit->setPlainText(SettingsLines::appendText(*map));
    if (!usableMap()) {
        noSettingsLabel->setText(
            tr("В файле %1 нет настроек службы времени. Поля доступны только для чтения.")
                .arg(handler->filePath()));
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
    return map->isEmpty() ? nullptr : map;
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
    if (!settings) return;
    const QString address = text.trimmed();
    SettingsLines::setFirst(*settings, QStringLiteral("server_ip"),
                            serverPrefix + address + serverSuffix);
    SettingsLines::setFirst(*settings, QStringLiteral("restrict_server"),
                            QStringLiteral("restrict ") + address +
                                QStringLiteral(" notrap noquery"));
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
