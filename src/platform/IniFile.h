#pragma once
#include <QString>

// Plain INI files: "[section]" lines and "key=value" lines. Sections and keys match without
// regard to letter case, values are taken as they stand (no escapes), so saved texts with
// backslashes or quotes come back unchanged.
namespace IniFile {
// Value of Key in Section; empty when the file, section or key is missing.
QString Read(const QString& path, const QString& section, const QString& key);
// Sets one value, keeping every other line, its order and the file's line endings. Lines are
// written as UTF-8, except lines that are neither UTF-8 nor GBK, which keep their bytes.
// The file is replaced atomically and left with mode 0600. Writers take turns: within the process through a lock, across
// processes through the lock file "<file>.lock" beside it (waiting up to 5 s for another writer).
// Raises Exception when the file cannot be written, when another writer holds it too long, or
// when it exists but cannot be read (it is then left as it was).
void Write(const QString& path, const QString& section, const QString& key, const QString& value);
}  // namespace IniFile
