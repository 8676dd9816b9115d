#pragma once

#include <QPointer>
#include <QWidget>

namespace quarzel
{

// The instruction of the blinking notice ("Gerät wieder einschalten!", "Bootloader aktivieren!") for
// assistive technology. Qt 6.4 hands no alert event to AT-SPI, and the notice itself blinks (a hidden
// widget loses the focus), so this alert without a face of its own lies over the notice's place and
// takes the keyboard focus while the instruction stands: a screen reader speaks it at once (a focus
// change reaches AT-SPI and UI Automation alike) and a magnifier moves to the notice. It paints
// nothing and lets the mouse through; the screen stays as it is.
class NoticeAnnouncer : public QWidget
{
  public:
    explicit NoticeAnnouncer(QWidget& window);

    // The window's notice changed. A notice that appears while none is shown is an instruction and is
    // announced; when it ends or gives way to another ("Update läuft"), the focus moves on to the
    // status list where the run's lines follow (the minimal window has none: back to where it was).
    void Notice(bool visible, const QString& text);
    bool Announcing() const { return !isHidden(); }

  private:
    void Announce(const QString& text);
    void Finish();
    // Where the notice shows: over the information list, or on the progress label of the minimal
    // window.
    QWidget* NoticePlace() const;

    QWidget& m_window;
    QPointer<QWidget> m_focusBefore;
    bool m_noticeShown = false;
};

} // namespace quarzel
