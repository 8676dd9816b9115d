#pragma once

#include <QApplication>

namespace quarzel::test
{

// The one QApplication of a memory view test program, on the offscreen platform unless the caller
// chose one; on Windows (and under Wine, which hides QT_QPA_PLATFORM) on the desktop.
inline QApplication& MemoryViewTestApp()
{
    static int argc = 1;
    static char name[] = "memory_view_tests";
    static char* argv[] = {name, nullptr};
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Never destroyed: a static application object is torn down by the exit handlers after Qt's
    // own globals and crashes there.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace quarzel::test
