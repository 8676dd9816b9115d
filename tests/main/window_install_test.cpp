// An installed window ("<prefix>/bin/quarzel" with "<prefix>/share/quarzel") keeps its settings in
// the user's configuration folder; a settings file beside the program still wins.
#include "window_fixture.h"

#include <QLineEdit>

namespace quarzel::test
{
namespace
{

// Builds an installed tree inside the temporary folder and points the user's configuration folder
// there too, so no test touches the real one.
class InstalledWindow : public WindowFixture
{
  protected:
    InstalledWindow()
    {
        std::filesystem::create_directories(File("usr/bin"));
        std::filesystem::create_directories(File("usr/share/quarzel/translations"));
        // Must be set before a window is created, since the window looks up its settings file from
        // it. It applies to the whole process, hence the reset in the destructor.
        setenv("XDG_CONFIG_HOME", File("config").c_str(), 1);
    }
    ~InstalledWindow() override { unsetenv("XDG_CONFIG_HOME"); }

    // Does what Start does, but with the program path inside usr/bin. On a second call the new
    // window is built before the old one is destroyed, and references to the old one are then
    // invalid.
    MainWindow& StartInstalled()
    {
        auto env = Env();
        env.executablePath = File("usr/bin/quarzel");
        Window = std::make_unique<MainWindow>(std::move(env));
        Window->show();
        QCoreApplication::processEvents();
        return *Window;
    }
    std::string UserIni() const { return File("config/quarzel/Quarzel.ini"); }
};

TEST_F(InstalledWindow, SettingsGoToTheUserFolderWhichIsMadeOnWriting)
{
    auto& w = StartInstalled();
    EXPECT_EQ(w.GetSettingsFilename(), std::filesystem::path(UserIni()).string());
    // Starting alone must not create the folder; only the save on closing does.
    EXPECT_FALSE(std::filesystem::exists(File("config")));
    Ctl<QLineEdit>(w, "edtBootloaderPassword")->setText("Mine");
    Close();
    EXPECT_NE(ReadFile(UserIni()).find("BootloaderPassword=Mine"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File("usr/bin/Quarzel.ini")));

    // Read back at the next start.
    auto& again = StartInstalled();
    EXPECT_EQ(Ctl<QLineEdit>(again, "edtBootloaderPassword")->text(), "Mine");
}

TEST_F(InstalledWindow, FileBesideTheProgramWins)
{
    WriteAll(File("usr/bin/Quarzel.ini"), "[Quarzel]\nBootloaderPassword=Beside\n");
    auto& w = StartInstalled();
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "Beside");
    Close();
    // With a file beside the program, saving must go there and leave no second copy in the user's
    // folder.
    EXPECT_FALSE(std::filesystem::exists(UserIni()));
    EXPECT_NE(ReadFile(File("usr/bin/Quarzel.ini")).find("BootloaderPassword=Beside"), std::string::npos);
}

} // namespace
} // namespace quarzel::test
