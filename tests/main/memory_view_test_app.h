#pragma once

#include <QApplication>

namespace quarzel::test
{

// The one QApplication of a memory view test program, on the offscreen platform unless the caller
// chose one.
inline QApplication& MemoryViewTestApp()
{
    static int argc = 1;
    static char name[] = "memory_view_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a static application object is torn down by the exit handlers after Qt's
    // own globals and crashes there.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace quarzel::test
