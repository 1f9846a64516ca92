#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// What the fuzz targets share: the check of a property (a failed one aborts, so libFuzzer keeps
// the input), a quiet debug channel, a scratch folder on a memory file system, and a reader of
// structured input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts with the property that failed and where, so that the input is kept as a finding.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz
{

// What the code under test says on the debug channel is noise millions of times over; with
// FUZZ_VERBOSE set it is shown.
inline void quietDebugChannel()
{
    if (qEnvironmentVariableIsSet("FUZZ_VERBOSE")) return;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// A scratch folder for the whole run: below FUZZ_SCRATCH (run.sh gives one of its own), else on
// /dev/shm where there is one. The targets write files with every input, and a flush to a real
// disk would make each run a thousand times slower.
inline const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir(
        (qEnvironmentVariableIsSet("FUZZ_SCRATCH")   ? qEnvironmentVariable("FUZZ_SCRATCH")
         : QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                     : QDir::tempPath()) +
        QStringLiteral("/fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    return dir;
}

inline QString scratchFile(const QString &name)
{
    return scratch().filePath(name);
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes a structured input apart: single bytes, and texts that end at a NUL byte (or at the
// end). A seed is thus written as its fields joined by NUL bytes.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }

    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }

    std::string text()
    {
        std::string result;
        while (!atEnd()) {
            const char c = static_cast<char>(m_data[m_pos++]);
            if (c == '\0') break;
            result += c;
        }
        return result;
    }

    template <class T> T raw()
    {
        T value{};
        unsigned char *bytes = reinterpret_cast<unsigned char *>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = byte();
        return value;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzz

#endif // FUZZSUPPORT_H
