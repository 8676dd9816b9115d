#include "main/port_watcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#ifdef _WIN32
#include "platform/win32_windows.h"
#else
#include "platform/com_port_names.h"
#endif

namespace quarzel
{
namespace
{

// Device nodes and their links arrive one by one; one refresh for the lot.
constexpr int SettleMs = 300;
// How often a report held back by a run asks again.
constexpr int BusyRetryMs = 500;

} // namespace

#ifdef _WIN32
// WM_DEVICECHANGE goes to every top-level window; DBT_DEVNODES_CHANGED comes for any device, the
// arrival and removal messages for ports.
class PortWatcher::NativeFilter : public QAbstractNativeEventFilter
{
  public:
    explicit NativeFilter(PortWatcher& watcher) : m_watcher(watcher) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        constexpr WPARAM DeviceArrival = 0x8000, DeviceRemoveComplete = 0x8004, DevNodesChanged = 0x0007;
        if (msg->message == WM_DEVICECHANGE &&
            (msg->wParam == DeviceArrival || msg->wParam == DeviceRemoveComplete ||
             msg->wParam == DevNodesChanged))
            m_watcher.Notice();
        return false;
    }

  private:
    PortWatcher& m_watcher;
};
#else
class PortWatcher::NativeFilter
{
};
#endif

PortWatcher::PortWatcher(std::vector<std::string> folders, std::function<void()> changed,
                         std::function<bool()> busy, QObject* parent)
    : QObject(parent), m_folders(std::move(folders)), m_changed(std::move(changed)), m_busy(std::move(busy))
{
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] { Settled(); });
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this]
            {
                // A folder that appeared (/dev/serial/by-id with the first adapter) is watched from now on.
                WatchFolders();
                Notice();
            });
    WatchFolders();
#ifdef _WIN32
    m_nativeFilter = std::make_unique<NativeFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(m_nativeFilter.get());
#endif
}

PortWatcher::~PortWatcher()
{
#ifdef _WIN32
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_nativeFilter.get());
#endif
}

std::vector<std::string> PortWatcher::SystemFolders()
{
#ifdef _WIN32
    return {};
#else
    return {"/dev", "/dev/serial/by-id", ComPortFolder()};
#endif
}

void PortWatcher::WatchFolders()
{
    const QStringList watched = m_watcher->directories();
    for (const std::string& folder : m_folders)
    {
        const QString path = QString::fromStdString(folder);
        if (!watched.contains(path) && QFileInfo(path).isDir())
            m_watcher->addPath(path);
    }
}

void PortWatcher::Notice()
{
    m_settle->start(SettleMs);
}

void PortWatcher::Settled()
{
    // Folders made in a burst (/dev/serial, then /dev/serial/by-id) exist by now.
    WatchFolders();
    if (m_busy && m_busy())
    {
        m_settle->start(BusyRetryMs);
        return;
    }
    if (m_changed)
        m_changed();
}

} // namespace quarzel
