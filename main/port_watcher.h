#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace quarzel
{

// Tells when serial adapters come or go: on Linux by watching device folders (/dev and
// /dev/serial/by-id, where udev adds and removes the nodes and links, and the folder of COM<n>
// links), on Windows by the WM_DEVICECHANGE broadcasts to the program's windows. A burst of
// changes is reported once, after it settles; while busy() says so the report waits, and comes
// when busy() turns false.
class PortWatcher : public QObject
{
  public:
    // folders: watched where they exist (they may appear later below a watched one); on Windows
    // usually empty.
    PortWatcher(std::vector<std::string> folders, std::function<void()> changed, std::function<bool()> busy,
                QObject* parent = nullptr);
    ~PortWatcher() override;

    // The folders a Linux machine shows its serial devices in.
    static std::vector<std::string> SystemFolders();

    // Something changed: report it once the burst settles and nothing is busy.
    void Notice();

  private:
    void WatchFolders();
    void Settled();

    class NativeFilter;

    std::vector<std::string> m_folders;
    std::function<void()> m_changed;
    std::function<bool()> m_busy;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    std::unique_ptr<NativeFilter> m_nativeFilter;
};

} // namespace quarzel
