#include "config/bondpage.h"

#include "config/addresspatterns.h"
#include "config/cxmlhandler.h"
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

// Each stored value is a configuration line: an 8-character keyword ("address ") and the text.
const int keywordLength = 8;

// One row of the grid: the label in column 0 and its buddy, an IPv4 address field, in column 1.
QLineEdit *addAddressRow(QGridLayout *grid, int row, const QString &labelText, const QString &name,
                         QLabel **label, QWidget *page)
{
    *label = new QLabel(labelText);
    (*label)->setObjectName(name + QStringLiteral("Label"));
    auto *edit = new QLineEdit;
    edit->setObjectName(name + QStringLiteral("Edit"));
    // One shared expression: it is compiled once for the six fields, not once per field.
    static const QRegularExpression ipv4Address{QLatin1String(ipv4AddressRegExp)};
    edit->setValidator(new QRegularExpressionValidator(ipv4Address, page));
    (*label)->setBuddy(edit);
    grid->addWidget(*label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

} // namespace

const BondPage::Interface BondPage::bond0 = {
    PageId::Bond1,
    QT_TRANSLATE_NOOP("BondPage",
                      "<b><font size =\"+2\">Настройка сетевого интерфейса bond0</font></b>"),
    0};
const BondPage::Interface BondPage::bond1 = {
    PageId::Ntp,
    QT_TRANSLATE_NOOP("BondPage",
                      "<b><font size =\"+2\">Настройка сетевого интерфейса bond1</font></b>"),
    1};

BondPage::BondPage(const Interface &interface, CXmlHandler *store, QWidget *parent)
    : QWizardPage(parent), iface(interface), handler(store)
{
    setSubTitle(tr(iface.subtitle));

    // Shown only when the file holds no settings for the page.
    noSettingsLabel = new QLabel;
    noSettingsLabel->setObjectName(QStringLiteral("noSettingsLabel"));
    noSettingsLabel->setWordWrap(true);
    noSettingsLabel->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(noSettingsLabel, 0, 0, 1, 2);
    ipAddressEdit = addAddressRow(grid, 1, tr("&IP-адрес:"), QStringLiteral("ipAddress"),
                                  &ipAddressLabel, this);
    netmaskEdit =
        addAddressRow(grid, 2, tr("&Маска сети:"), QStringLiteral("netmask"), &netmaskLabel, this);
    gatewayEdit =
        addAddressRow(grid, 3, tr("&Шлюз:"), QStringLiteral("gateway"), &gatewayLabel, this);

    findingsLabel = new FindingsLabel;
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Address}, ipAddressEdit);
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Netmask}, netmaskEdit);
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Gateway}, gatewayEdit);
    grid->addWidget(findingsLabel, 4, 0, 1, 2);

    additionalParametersLabel = new QLabel(tr("Дополнительные параметры:"));
    additionalParametersLabel->setObjectName(QStringLiteral("additionalParametersLabel"));
    additionalParametersEdit = new QTextEdit;
    additionalParametersEdit->setObjectName(QStringLiteral("additionalParametersEdit"));
    additionalParametersEdit->setAcceptRichText(false);
    grid->addWidget(additionalParametersLabel, 5, 0);
    grid->addWidget(additionalParametersEdit, 6, 0, 2, 2);
    setLayout(grid);

    load();
}

int BondPage::nextId() const
{
    return iface.nextId;
}

void BondPage::load()
{
    list = handler->getList();
    if (const QMultiMap<QString, QString> *map = interfaceMap()) {
        const auto show = [map](const QString &key, QLineEdit *edit) {
            const auto it = map->constFind(key);
            if (it != map->cend()) edit->setText(it.value().mid(keywordLength));
        };
        show(QStringLiteral("ADDRESS"), ipAddressEdit);
        show(QStringLiteral("NETMASK"), netmaskEdit);
        show(QStringLiteral("GATEWAY"), gatewayEdit);
        // Plain text: a line holding "<" or "&" must come back as it was, not as markup.
        additionalParametersEdit->setPlainText(SettingsLines::appendText(*map));
    } else {
        noSettingsLabel->setText(
            tr("В файле %1 нет настроек интерфейса %2. Поля доступны только для чтения.")
                .arg(handler->filePath(), CXmlHandler::interfaceName(iface.mapIndex)));
        noSettingsLabel->show();
        for (QLineEdit *edit : {ipAddressEdit, netmaskEdit, gatewayEdit})
            edit->setReadOnly(true);
        additionalParametersEdit->setReadOnly(true);
    }

    // Connected after filling, so showing the stored values stores and writes nothing.
    connect(ipAddressEdit, &QLineEdit::textChanged, this, &BondPage::slotSetIP);
    connect(netmaskEdit, &QLineEdit::textChanged, this, &BondPage::slotSetMask);
    connect(gatewayEdit, &QLineEdit::textChanged, this, &BondPage::slotSetGateWay);
    connect(additionalParametersEdit, &QTextEdit::textChanged, this,
            &BondPage::slotSetAdditionalParameters);
}

QMultiMap<QString, QString> *BondPage::interfaceMap() const
{
    return iface.mapIndex < list->size() ? list->at(iface.mapIndex) : nullptr;
}

void BondPage::networkValues(CNetworkCheck::Settings &settings) const
{
    if (settings.interfaces.size() <= iface.mapIndex)
        settings.interfaces.resize(iface.mapIndex + 1);
    settings.interfaces[iface.mapIndex] = {CXmlHandler::interfaceName(iface.mapIndex),
                                           ipAddressEdit->text(), netmaskEdit->text(),
                                           gatewayEdit->text(), interfaceMap() != nullptr};
}

void BondPage::showFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    findingsLabel->setFindings(findings);
}

void BondPage::storeLine(const QString &key, const QString &line)
{
    QMultiMap<QString, QString> *map = interfaceMap();
    if (!map) return;
    SettingsLines::setFirst(*map, key, line);
    handler->writeToXmlFile();
    emit addressesEdited();
}

void BondPage::slotSetIP(const QString &text)
{
    storeLine(QStringLiteral("ADDRESS"), QStringLiteral("address ") + text);
}

void BondPage::slotSetMask(const QString &text)
{
    storeLine(QStringLiteral("NETMASK"), QStringLiteral("netmask ") + text);
}

void BondPage::slotSetGateWay(const QString &text)
{
    storeLine(QStringLiteral("GATEWAY"), QStringLiteral("gateway ") + text);
}

void BondPage::slotSetAdditionalParameters()
{
    QMultiMap<QString, QString> *map = interfaceMap();
    if (!map) return;
    SettingsLines::setAppendLines(*map, additionalParametersEdit->toPlainText());
    handler->writeToXmlFile();
}
