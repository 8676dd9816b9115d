#pragma once

#include <functional>

namespace quarzel
{

class MainWindow;

// The window program: the application, the language ("--lang de|en"), the window with the other
// arguments, the signal watch and the event loop; returns the program's exit code. afterShow, when
// set, gets the window once it is shown (the probe's hooks).
int RunWindowProgram(int argc, char** argv, const std::function<void(MainWindow&)>& afterShow = {});

} // namespace quarzel
