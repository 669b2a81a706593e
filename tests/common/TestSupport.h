#pragma once
#include <QString>
#include <QTemporaryDir>

// Shared set-up for the tests.
#include <functional>

namespace TestSupport {
// Points the settings file and the program's data folder (XDG_DATA_HOME, where the pages keep
// their last results) at a fresh temporary folder for this process.
void UseTemporaryDocuments(QTemporaryDir& dir);
// Loads the configuration written by make test (LUMO_CY_CONFIG) and resets the gateway.
// Returns false when no configuration is there (the caller skips).
bool UseTestDatabase();
// Reads the test configuration and sets both server addresses, then resets the gateway.
void SetServers(const QString& primary, const QString& fallback);
// A statement observer that records on the UI thread only: statements sent from other threads (a
// page's extra sessions, reading beside it) reach record through the event loop, in their order.
std::function<void(const QString&)> OnUiThread(std::function<void(const QString&)> record);

// Root reads and writes every file: while this lives, the calling thread's file access is checked
// as an ordinary user's (nobody).
class OrdinaryFileAccess {
public:
    OrdinaryFileAccess();
    ~OrdinaryFileAccess();
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;
};
}  // namespace TestSupport
