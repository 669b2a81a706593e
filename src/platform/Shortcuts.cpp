/*
 * Finds the user's desktop and menu folders through QStandardPaths and writes freedesktop desktop
 * entries into them. Each value passes through escapeValue. The target path first goes through
 * execArgument, which quotes it for the Exec key before the string escapes are applied. The entry
 * is then saved with AtomicFile as an executable file.
 */
#include "Shortcuts.h"
#include "AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString withSeparator(const QString& folder)
{
    // Callers append a file name directly after the folder, so the folder must end in a slash.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Escapes of the desktop entry format for string values.
QString escapeValue(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    // Only a leading blank becomes \s, because the format drops leading blanks from a value when
    // it is read. Later blanks stay as they are.
    if (s.startsWith(QLatin1Char(' ')))
        s.replace(0, 1, QLatin1String("\\s"));
    return s;
}

// One quoted Exec argument: inside the quotes ", `, $ and \ take a backslash, a literal % is
// doubled, and then the whole is escaped as a string value.
QString execArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The order matters. A path /a%b"c becomes /a%b\"c in the loop, then /a%%b\"c, then is wrapped
    // in quotes. escapeValue then doubles its backslash, giving "/a%%b\\"c".
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return escapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}
}  // namespace

bool GetDesktopFolder(QString& Folder)
{
    Folder.clear();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop folder must already exist and is not created. The menu folder below is created
    // by mkpath.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return false;
    Folder = withSeparator(desktop);
    return true;
}

bool GetProgramsFolder(QString& Folder)
{
    Folder.clear();
    const QString menu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (menu.isEmpty() || !QDir().mkpath(menu))
        return false;
    Folder = withSeparator(menu);
    return true;
}

bool CreateShortcut(const QString& Target, const QString& Folder, const QString& LinkName, int ShowCmd)
{
    Q_UNUSED(ShowCmd);
    // Without a folder or a name there is no file to write, so false is returned before anything
    // is touched.
    if (Folder.isEmpty() || LinkName.isEmpty())
        return false;
    const QFileInfo target(Target);
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Version=1.0\n"
                             "Name=%1\n"
                             "Exec=%2\n"
                             "Path=%3\n"
                             "Terminal=false\n")
                             .arg(escapeValue(LinkName), execArgument(target.absoluteFilePath()),
                                  escapeValue(withSeparator(target.absolutePath())));
    // Desktops start only launchers marked executable.
    return AtomicFile::Write(withSeparator(Folder) + LinkName + QStringLiteral(".desktop"), text.toUtf8(), 0755);
}
