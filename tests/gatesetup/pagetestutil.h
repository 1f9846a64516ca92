#ifndef PAGETESTUTIL_H
#define PAGETESTUTIL_H

// Helpers shared by the wizard page tests: a scratch folder that survives a failed test, small
// settings files written inline, and the widgets found the way an operator finds them, through
// the label that names them.

#include <QAction>
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace pagetest
{

// A temporary folder; kept on disk, and named on the log, when the test using it failed.
class ScratchDir
{
public:
    ScratchDir() = default;
    ~ScratchDir()
    {
        if (QTest::currentTestFailed()) {
            m_dir.setAutoRemove(false);
            qWarning().noquote() << "kept the files of the failed test in" << m_dir.path();
        }
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's inode number, 0 when there is none: a file replaced by a rename gets a new one.
inline ino_t inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The permission bits of `path` itself (not of a link's target), or -1 when there is nothing.
inline mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Sets the process umask for as long as it lives.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_saved;
};

// Sets an environment variable (a null value unsets it) for as long as it lives, then puts back
// what was there before, unset included, even when a check failed in between.
class ScopedEnv
{
public:
    // Only saves the variable, for set() to change it later.
    explicit ScopedEnv(const char *name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
    }
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { put(m_name, m_wasSet ? m_saved : QByteArray()); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const QByteArray &value) { put(m_name, value); }
    // The value before, null when it was unset.
    QByteArray saved() const { return m_wasSet ? m_saved : QByteArray(); }

private:
    static void put(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    const char *m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

// Limits the files this process writes to `bytes` for as long as it lives, with SIGXFSZ ignored:
// a write beyond fails with EFBIG as one to a full disk fails with ENOSPC, without a file system
// of the test's own. The limit goes, and the signal's handler comes back, even when a check
// failed in between.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active) ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_savedHandler != SIG_ERR) std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    struct rlimit m_saved = {};
    void (*m_savedHandler)(int) = SIG_ERR;
    bool m_active = false;
};

// The widget whose label shows exactly `labelText` (the label's buddy), or null.
template <class Widget> Widget *buddyOf(const QWidget *page, const QString &labelText)
{
    const auto labels = page->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text() == labelText) return qobject_cast<Widget *>(label->buddy());
    }
    return nullptr;
}

// The texts as a list: {"a", "b"} -> QStringList{"a", "b"}, read as UTF-8.
inline QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// "c|b|a" -> {"c", "b", "a"}: the expected lines of a table row, written short.
inline QStringList lines(const char *joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char('|'));
}

// The lines a page shows below its fields; none while they are hidden.
inline QStringList findingsShown(const QWidget *page)
{
    const auto *label = page->findChild<QLabel *>(QStringLiteral("findingsLabel"));
    return label->isHidden() ? QStringList() : label->text().split(QLatin1Char('\n'));
}

// The warning mark in a field, or null while it shows none.
inline const QAction *findingMark(const QLineEdit *edit)
{
    const auto *mark = edit->findChild<QAction *>(QStringLiteral("findingMark"));
    return mark && mark->isVisible() ? mark : nullptr;
}

// Empties the field and types `text` into it as the operator does.
inline void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Empties the box and types `text` into it as the operator does, "\n" with the Return key.
inline void retype(QTextEdit *box, const QString &text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::keyClicks(box, QString(c));
    }
}

} // namespace pagetest

#endif // PAGETESTUTIL_H
