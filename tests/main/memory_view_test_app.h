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
    static QApplication app(argc, argv);
    return app;
}

} // namespace quarzel::test
