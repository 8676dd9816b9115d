// Whole-program timing of the memory view: a window with the "Erweitert" tab on screen, a full image
// in the buffer, then a click on "Programm anzeigen" until the view's first painted rows, a scroll to
// the end until its paint, and the peak memory (VmHWM) before and after.
//
//   memory_view_show_bench [--hex FILE] [--runs N] [--screenshot FILE.png] [--scroll-end]
//
// Without --hex the image is a full 256 KiB pattern of every byte value.

#include "main/memory_view_controller.h"
#include "main/memory_view_model.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace quarzel;

// "VmHWM" or "VmRSS" of this process in KiB.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole key match, and rfind from position 0 accepts it only at the start
    // of a line.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Times the next paint of a widget: the paint is run inside the filter so the time includes it.
class PaintProbe : public QObject
{
  public:
    // The target is only borrowed, so it must outlive the probe.
    explicit PaintProbe(QWidget* target) : m_target(target) {}

    // Arms the probe for one paint and forgets the previous result. The clock is read only when
    // that paint arrives, so it must stay alive and be running by then; starting it after this
    // call is fine as long as no event is handled in between.
    void Arm(const QElapsedTimer* clock)
    {
        m_clock = clock;
        m_paintedAt = -1;
        m_target->installEventFilter(this);
    }
    bool Painted() const { return m_paintedAt >= 0; }
    qint64 PaintedAtNs() const { return m_paintedAt; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_target || event->type() != QEvent::Paint)
            return false;
        // The filter has to go before the event is sent again, otherwise sendEvent would lead
        // straight back into this function without end. It also makes the probe fire once per Arm.
        m_target->removeEventFilter(this);
        QCoreApplication::sendEvent(m_target, event);
        m_paintedAt = m_clock->nsecsElapsed();
        // The widget has already handled the event through sendEvent; returning true keeps Qt from
        // delivering it a second time.
        return true;
    }

  private:
    QWidget* m_target;
    const QElapsedTimer* m_clock = nullptr;
    qint64 m_paintedAt = -1;
};

// Runs the event loop on this thread, since the paint is delivered through it, until the probe has
// fired. After 10 seconds without a paint it gives up and returns -1.
qint64 WaitForPaint(PaintProbe& probe, const QElapsedTimer& clock)
{
    while (!probe.Painted() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return probe.Painted() ? probe.PaintedAtNs() : -1;
}

double Ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// Takes a copy, so sorting leaves the caller's values in run order and front() is still the first
// run. With an even count it returns the upper of the two middle values: for 10 runs, the sixth
// smallest.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string hexFile;
    std::string screenshot;
    int runs = 10;
    bool scrollEndForScreenshot = false;
    for (int i = 1; i < argc; ++i)
    {
        // An option that needs a value but stands last fails its i + 1 < argc test and ends up in
        // the usage branch.
        if (!std::strcmp(argv[i], "--hex") && i + 1 < argc)
            hexFile = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
            screenshot = argv[++i];
        else if (!std::strcmp(argv[i], "--scroll-end"))
            scrollEndForScreenshot = true;
        else
        {
            std::fprintf(stderr, "usage: %s [--hex FILE] [--runs N] [--screenshot FILE.png] [--scroll-end]\n",
                         argv[0]);
            return 2;
        }
    }

    QApplication app(argc, argv);

    // The "Erweitert" tab as the window lays it out.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quarzel"));
    window.setFixedSize(600, 500);
    // Widgets created with new belong to their parent, or to the tab widget once added as pages,
    // and are deleted with window, which itself goes before app.
    auto* PageControl = new QTabWidget(&window);
    PageControl->setGeometry(5, 5, 590, 425);
    auto* TabUpdate = new QWidget;
    auto* TabAdvanced = new QWidget;
    PageControl->addTab(TabUpdate, QStringLiteral("Update"));
    PageControl->addTab(TabAdvanced, QStringLiteral("Erweitert"));
    PageControl->addTab(new QWidget, QStringLiteral("Sonstiges"));
    auto* ckbShowMemory = new QCheckBox(QStringLiteral("Programm anzeigen"), TabAdvanced);
    ckbShowMemory->setObjectName(QStringLiteral("ckbShowMemory"));
    ckbShowMemory->setGeometry(5, 155, 158, 24);
    auto* gpbMemoryView = new QGroupBox(QStringLiteral(" Programm "), TabAdvanced);
    gpbMemoryView->setObjectName(QStringLiteral("gpbMemoryView"));
    gpbMemoryView->setGeometry(5, 210, 568, 180);
    auto* stgMemoryView = new QTableView(gpbMemoryView);
    stgMemoryView->setObjectName(QStringLiteral("stgMemoryView"));
    // 5 pixels into the group's client area, which starts below its caption.
    stgMemoryView->setGeometry(5, 22, 552, 150);

    MemoryBuffer FirmwareBuffer(MaxMemorySize, true);
    if (hexFile.empty())
    {
        // 7 is odd, so address * 7 passes through all 256 byte values in every 256 addresses.
        // Adding address / 256 shifts each such stretch by one: address 0 holds 0, address 256
        // holds 1.
        for (int address = 0; address < MaxMemorySize; ++address)
            FirmwareBuffer.SetByte(address, static_cast<std::uint8_t>(address * 7 + address / 256));
        FirmwareBuffer.Loaded = true;
    }
    else
    {
        LoadHexFile(hexFile, FirmwareBuffer, true);
    }

    std::vector<std::string> log;
    MemoryViewController::Environment env;
    env.FirmwareBuffer = &FirmwareBuffer;
    env.ckbShowMemory = ckbShowMemory;
    env.gpbMemoryView = gpbMemoryView;
    env.stgMemoryView = stgMemoryView;
    env.TabAdvancedAvailable = [] { return true; };
    env.TabAdvancedOnScreen = [&]
    { return window.isVisible() && PageControl->currentWidget() == TabAdvanced; };
    env.LogLine = [&](const std::string& line) { log.push_back(line); };
    MemoryViewController controller(env);
    // click() emits toggled before it returns, so the controller's work on the check box falls
    // inside the time measured from the click.
    QObject::connect(ckbShowMemory, &QCheckBox::toggled, [&] { controller.ckbShowMemoryChange(); });
    QObject::connect(PageControl, &QTabWidget::currentChanged,
                     [&](int)
                     {
                         if (PageControl->currentWidget() == TabAdvanced)
                             controller.TabAdvancedShow();
                     });
    controller.EmptyView();

    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    QElapsedTimer settle;
    settle.start();
    // Lets the layout and first paints of the new window finish, so that they count neither in the
    // memory baseline nor in the first timed run.
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const long baseHwm = StatusKiB("VmHWM");
    const long baseRss = StatusKiB("VmRSS");
    // The cast is unchecked: the view must already have a model here, it must be a
    // MemoryViewModel, and it must stay the same object for all runs.
    const auto& model = static_cast<const MemoryViewModel&>(*stgMemoryView->model());
    // A table view paints its cells on its viewport, so paint events for the rows arrive there and
    // not at the view itself.
    PaintProbe probe(stgMemoryView->viewport());

    std::vector<double> showMs;
    std::vector<double> scrollMs;
    for (int run = 0; run < runs; ++run)
    {
        // Each timed click has to switch the view on. From the second run on the box is still
        // checked, so it is cleared first, and the events this causes are handled before the probe
        // is armed.
        if (ckbShowMemory->isChecked())
        {
            ckbShowMemory->click();
            QCoreApplication::processEvents();
        }
        QElapsedTimer clock;
        probe.Arm(&clock);
        // The clock starts before the click, so the time covers the toggle handler as well as the
        // wait for the paint.
        clock.start();
        ckbShowMemory->click();
        const qint64 shown = WaitForPaint(probe, clock);
        // A paint of an empty grid would give a meaningless short time, so it counts as a failure,
        // just like no paint at all.
        if (shown < 0 || model.rowCount() == 0)
        {
            std::fprintf(stderr, "the view was not painted with rows\n");
            return 1;
        }
        showMs.push_back(Ms(shown));

        // The probe removed itself at the last paint and must be armed again; the same clock is
        // restarted so the scroll is timed on its own.
        probe.Arm(&clock);
        clock.restart();
        stgMemoryView->scrollToBottom();
        const qint64 scrolled = WaitForPaint(probe, clock);
        if (scrolled < 0)
        {
            std::fprintf(stderr, "no paint after scrolling\n");
            return 1;
        }
        scrollMs.push_back(Ms(scrolled));
    }

    // VmHWM is a peak that does not fall when memory is freed, so one reading after the last run
    // covers showing and scrolling in all of them.
    const long hwm = StatusKiB("VmHWM");
    std::printf("platform %s, image %d bytes, %d rows, %d runs\n",
                qPrintable(QGuiApplication::platformName()), FirmwareBuffer.UsedSize(), model.rowCount(),
                runs);
    // The first run is printed apart from the median because it can include one-time costs that
    // later runs no longer pay.
    std::printf("click -> first painted rows: first %.2f ms, median %.2f ms, max %.2f ms\n", showMs.front(),
                Median(showMs), *std::max_element(showMs.begin(), showMs.end()));
    std::printf("scroll to end -> painted:    first %.2f ms, median %.2f ms, max %.2f ms\n", scrollMs.front(),
                Median(scrollMs), *std::max_element(scrollMs.begin(), scrollMs.end()));
    std::printf("VmHWM without the view %ld KiB (VmRSS %ld KiB), with the view %ld KiB: +%ld KiB\n", baseHwm,
                baseRss, hwm, hwm - baseHwm);
    std::printf("caption \"%s\", log lines %zu\n", qPrintable(gpbMemoryView->title()), log.size());

    if (!screenshot.empty())
    {
        if (scrollEndForScreenshot)
            stgMemoryView->scrollToBottom();
        else
            stgMemoryView->scrollToTop();
        // Handles what the scroll has queued before the window is grabbed. All this comes after
        // the measurements, so it does not affect them.
        QCoreApplication::processEvents();
        // save returns false when the file cannot be written or its format is not supported; the
        // figures are already printed by then, and only the exit code changes.
        if (!window.grab().save(QString::fromStdString(screenshot)))
        {
            std::fprintf(stderr, "cannot write %s\n", screenshot.c_str());
            return 1;
        }
    }
    return 0;
}
