// What one keystroke in the bond0 address field of the configuration wizard costs: textChanged,
// the page's slot, the interface store and its durable write of ether.xml, then the network check
// over all settings pages and their findings lines, against a bare durable write of the same
// bytes into the same folder, as a careful program must do it: a new file written, flushed,
// renamed over the old one, and the folder flushed. Run both side by side (run.sh prints the
// ratio).

#include "chandoverdir.h"
#include "config/bond0page.h"
#include "config/cxmlhandler.h"
#include "gatesetup.h"
#include "pageids.h"
#include "toolkitsetup.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{

QString deliveredEther()
{
    return QStringLiteral(DEFAULTS_DIR "/ether.xml");
}

QString deliveredNtp()
{
    return QStringLiteral(DEFAULTS_DIR "/ntp.xml");
}

// A scratch folder below KEYSTROKE_BENCH_DIR (run.sh: the build folder, on a real disk, as the
// settings are; a tmpfs would hide the cost of the flush), else below the temporary folder.
QString scratchTemplate()
{
    const char *dir = std::getenv("KEYSTROKE_BENCH_DIR");
    return (dir ? QString::fromLocal8Bit(dir) : QDir::tempPath()) + QStringLiteral("/ks-XXXXXX");
}

void BM_Keystroke(benchmark::State &state)
{
    QTemporaryDir dir(scratchTemplate());
    const QString ether = dir.filePath(QStringLiteral("ether.xml"));
    const QString ntp = dir.filePath(QStringLiteral("ntp.xml"));
    QFile::copy(deliveredEther(), ether);
    QFile::copy(deliveredNtp(), ntp);
    GateSetup::setSettingsPaths(ether, ntp);
    CHandoverDir::setPath(dir.filePath(QStringLiteral("orvida")));
    char program[] = "gatesetup";
    char mode[] = "config";
    char *argv[] = {program, mode, nullptr};
    GateSetup wizard(2, argv);
    auto *edit =
        wizard.page(PageId::Bond0)->findChild<QLineEdit *>(QStringLiteral("ipAddressEdit"));
    // Both leave the delivered gateway outside their subnet: the check finds something each time.
    const QString typed[] = {QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.1")};
    int i = 0;
    for (auto _ : state) {
        // One character more or less: what typing or erasing one character does.
        edit->setText(typed[i]);
        i ^= 1;
    }
}

void BM_BareDurableWrite(benchmark::State &state)
{
    QTemporaryDir dir(scratchTemplate());
    // The bytes the store writes after such a keystroke.
    const QString path = dir.filePath(QStringLiteral("ether.xml"));
    QFile::copy(deliveredEther(), path);
    QByteArray content;
    {
        CXmlHandler store(path);
        Bond0Page page(&store);
        page.findChild<QLineEdit *>(QStringLiteral("ipAddressEdit"))
            ->setText(QStringLiteral("10.0.0.12"));
        QFile written(path);
        written.open(QIODevice::ReadOnly);
        content = written.readAll();
    }
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = folder + "/.ether.xml.new";
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool done =
            fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
        done = fd >= 0 && ::fsync(fd) == 0 && done;
        if (fd >= 0) ::close(fd);
        done = done && ::rename(temp.constData(), target.constData()) == 0;
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        done = done && dirFd >= 0 && ::fsync(dirFd) == 0;
        if (dirFd >= 0) ::close(dirFd);
        if (!done) {
            state.SkipWithError("the bare write failed");
            break;
        }
    }
}

BENCHMARK(BM_BareDurableWrite)->UseRealTime();
BENCHMARK(BM_Keystroke)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setUpToolkitEnvironment(); // as the program runs: patterns matched without compiled code
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(gatesetup);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
