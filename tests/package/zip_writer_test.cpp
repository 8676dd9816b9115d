/*
 * Tests the packaging code from several sides. Archives are written into a temporary folder and
 * read back by the strict test reader and, where available, by Python, against one shared table of
 * inputs and expected results. Further tests break off or obstruct the writing and then look at
 * what the folder holds. The rest pins down the packing of DOS time stamps and the choice of files
 * that belong to the program.
 */
#include "package/dos_date_time.h"
#include "package/program_files.h"
#include "package/zip_writer.h"

#include "i18n/exception.h"
#include "tests/package/zip_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;
using test::Utf8;

// Binary mode keeps CR LF and other bytes unchanged on Windows. A file that cannot be opened reads
// as an empty string.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RandomBytes(std::size_t size)
{
    // The fixed seed yields the same bytes on every run, so separate calls agree. Such data does
    // not shrink under deflate.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// What goes into the archive, together with the flag and method expected to come out.
struct Input
{
    std::string Name;
    std::string Bytes;
    bool Utf8Flag;
    std::uint16_t Method; // 0 stored, 8 deflated
};

std::vector<Input> Inputs()
{
    // The lines repeat after every 100, which deflate packs well. 100 lines take 10 * 9 + 90 * 10
    // = 990 bytes, so the whole text has 198000.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Zeile " + std::to_string(i % 100) + "\r\n";
    // Only the two repetitive texts are expected deflated; the tiny, empty and random contents
    // stay stored. The one name beyond ASCII is the one that needs the UTF-8 flag.
    return {
        {"quarzel.exe", "MZ\x90\x00 small", false, 0},
        {"translations/quarzel_en.tsv", text, false, 8},
        {"Ordner/Übersicht ä.txt", text.substr(0, 1000), true, 8},
        {"leer.txt", "", false, 0},
        {"zufall.bin", RandomBytes(100000), false, 0},
    };
}

TEST(ZipWriter, EntriesReadBackWithTheirNamesBytesAndTimes)
{
    test::TempDir dir;
    const fs::path zip = dir.Path() / "paket.zip";
    // DOS times count in steps of two seconds, so an even second is needed for the stamp to come
    // back unchanged.
    const DosDateTime time = DosDateTime::Of(2026, 12, 18, 2, 25, 10);
    const std::vector<Input> inputs = Inputs();
    {
        ZipWriter writer(Utf8(zip));
        for (const Input& in : inputs)
            writer.Add(in.Name, in.Bytes, time);
        // The argument decides about a file already under the archive's name: false refuses with
        // an exception, true replaces it.
        writer.Finish(false);
        EXPECT_EQ(writer.Size(), fs::file_size(zip));
        EXPECT_EQ(writer.Entries(), inputs.size());
    }
    const std::vector<test::ZipEntry> entries = test::ReadZip(ReadAll(zip));
    // Fatal on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(entries.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE(inputs[i].Name);
        EXPECT_EQ(entries[i].Name, inputs[i].Name);
        EXPECT_EQ(entries[i].Data, inputs[i].Bytes);
        // Bit 11 of the flags marks the name as UTF-8.
        EXPECT_EQ((entries[i].Flags & 0x800) != 0, inputs[i].Utf8Flag);
        EXPECT_EQ(entries[i].Method, inputs[i].Method);
        EXPECT_EQ(entries[i].Date, time.Date);
        EXPECT_EQ(entries[i].Time, time.Time);
    }
    // Also shows that no temporary file outlives a successful Finish.
    EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"paket.zip"});
}

#ifndef _WIN32
// Another reader than ours: Python's zipfile tests every entry's CRC and decodes the names by the
// UTF-8 flag.
TEST(ZipWriter, PythonReadsTheArchive)
{
    if (std::system("python3 -c 'import zipfile' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3";
    test::TempDir dir;
    const fs::path zip = dir.Path() / "paket.zip";
    {
        ZipWriter writer(Utf8(zip));
        for (const Input& in : Inputs())
            writer.Add(in.Name, in.Bytes, DosDateTime::Of(2026, 12, 18, 2, 25, 10));
        writer.Finish(false);
    }
    const fs::path names = dir.Path() / "names.txt";
    // The single quotes hand the script to Python with its newlines and double quotes intact. A
    // failed assert or an unreadable archive makes Python exit with a nonzero status, which the
    // next check catches.
    const std::string command =
        "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "open(sys.argv[2], \"w\", encoding=\"utf-8\").write(\"|\".join(i.filename + \"@\" + "
        "\"%d-%02d-%02d %02d:%02d:%02d\" % i.date_time for i in z.infolist()))' " +
        zip.string() + " " + names.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(names),
              "quarzel.exe@2026-12-18 02:25:10|translations/quarzel_en.tsv@2026-12-18 02:25:10|"
              "Ordner/Übersicht ä.txt@2026-12-18 02:25:10|leer.txt@2026-12-18 02:25:10|"
              "zufall.bin@2026-12-18 02:25:10");
}
#endif

// Whatever fails, the archive's name shows either nothing or the file that was there, and no
// temporary file stays in the folder.
TEST(ZipWriter, NothingRemainsOfAnArchiveThatIsNotFinished)
{
    test::TempDir dir;
    const std::string zip = Utf8(dir.Path() / "paket.zip");
    {
        // The block ends without Finish, so the destructor has to clear away what was written.
        ZipWriter writer(zip);
        writer.Add("a.txt", "abc", DosDateTime{});
    }
    EXPECT_TRUE(test::FileNames(dir.Path()).empty()) << "abandoned";

    EXPECT_THROW(ZipWriter(Utf8(dir.Path() / "fehlt" / "paket.zip")), Exception) << "missing folder";
    EXPECT_TRUE(test::FileNames(dir.Path()).empty());

    test::WriteFileWithFolders(zip, "vorher");
    {
        ZipWriter writer(zip);
        writer.Add("a.txt", "abc", DosDateTime{});
        // The writer is destroyed right after the refusal, so the checks below cover both the
        // failed Finish and the cleanup.
        EXPECT_THROW(writer.Finish(false), Exception) << "existing archive kept";
    }
    EXPECT_EQ(ReadAll(zip), "vorher");
    EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"paket.zip"});

    {
        ZipWriter writer(zip);
        writer.Add("a.txt", "abc", DosDateTime{});
        writer.Finish(true);
    }
    const auto entries = test::ReadZip(ReadAll(zip));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Data, "abc");
    EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"paket.zip"});
}

#ifndef _WIN32
// A write the system refuses half-way (here: the file size limit, as a full disk would) leaves
// nothing behind. Run in a child, whose limit cannot touch the test.
TEST(ZipWriter, AFailedWriteLeavesNothing)
{
    test::TempDir dir;
    const std::string zip = Utf8(dir.Path() / "paket.zip");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // By default this signal kills the process at the size limit. Ignored, it lets the write
        // fail with an error that the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Half of the 100000 incompressible bytes, so the limit is hit whether the entry is stored
        // or deflated.
        const rlimit limit{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try
        {
            // Both calls are inside the try, as buffering may delay the error from Add to Finish.
            ZipWriter writer(zip);
            writer.Add("zufall.bin", RandomBytes(100000), DosDateTime{});
            writer.Finish(true);
        }
        catch (const Exception& e)
        {
            // Code 3 means the exception names the archive, 4 that it does not, and 0 below that
            // nothing failed. _exit skips the destructor of the child's copy of dir, which would
            // otherwise act on the parent's folder; the writer is already gone through unwinding.
            _exit(std::string(e.what()).find("paket.zip") != std::string::npos ? 3 : 4);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // False if a signal killed the child, in which case there is no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(test::FileNames(dir.Path()).empty());
}
#endif

TEST(DosDateTime, FieldsAndLimits)
{
    // The date holds years since 1980 from bit 9, the month from bit 5 and the day below: 2026
    // gives 46, and 1980-01-01 gives 1 << 5 | 1 = 0x0021. The time stores halved seconds, so 11
    // becomes 5 and 59 becomes 29. Years outside 1980 to 2107 yield the nearest end of the range
    // as a whole, so 2200-06-01 12:00 turns into the last moment of 2107.
    const struct
    {
        int Fields[6];
        std::uint16_t Date;
        std::uint16_t Time;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000},
        {{2026, 12, 18, 2, 25, 11}, (46 << 9) | (12 << 5) | 18, (2 << 11) | (25 << 5) | 5},
        {{2107, 12, 31, 23, 59, 59}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {{1979, 12, 31, 23, 59, 59}, 0x0021, 0x0000},
        {{2200, 6, 1, 12, 0, 0}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    for (const auto& c : cases)
    {
        const auto& f = c.Fields;
        const DosDateTime stamp = DosDateTime::Of(f[0], f[1], f[2], f[3], f[4], f[5]);
        // The year identifies the failing case.
        EXPECT_EQ(stamp.Date, c.Date) << f[0];
        EXPECT_EQ(stamp.Time, c.Time) << f[0];
    }
}

TEST(DosDateTime, FromTimeIsLocalTime)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    // Months count from 0, so 11 is December.
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 2;
    local.tm_min = 25;
    local.tm_sec = 10;
    // Lets mktime work out daylight saving itself, so the test holds in whatever time zone it
    // runs.
    local.tm_isdst = -1;
    EXPECT_EQ(DosDateTime::FromTime(std::mktime(&local)), DosDateTime::Of(2026, 12, 18, 2, 25, 10));
}

// The program's files go into a package; what a device maker's work leaves in the folder does not.
TEST(ProgramFiles, TheProgramWithoutTheMakersFiles)
{
    test::TempDir dir;
    // Kept in byte order, capitals before small letters and '-' before '.', because the comparison
    // below also checks the order of the result.
    const char* program[] = {"LICENSES/Qt.txt",
                             "LIESMICH.txt",
                             "Qt6Core.dll",
                             "platforms/qwindows.dll",
                             "quarzel-cli.exe",
                             "quarzel.exe",
                             "translations/quarzel_en.tsv"};
    // The log names end in .txt just like LIESMICH.txt above, so the extension alone cannot
    // decide.
    const char* makers[] = {"Quarzel.ini",
                            "blink.hex",
                            "BLINK.HEX",
                            "blink.hex_UpdateLog.txt",
                            "blink.hex_COM5_UpdateLog.txt",
                            "blink.hex_UpdateLog.txt.lock",
                            "update.log",
                            "paket.zip",
                            "Quarzel.ini.tmp4711_0",
                            "alt/anderes.ini",
                            "alt/app.hex"};
    for (const char* name : program)
        test::WriteFileWithFolders(dir.Path() / name, name);
    for (const char* name : makers)
        test::WriteFileWithFolders(dir.Path() / name, name);
    // An empty folder must not add an entry.
    fs::create_directories(dir.Path() / "leer");
    EXPECT_EQ(ProgramFiles(Utf8(dir.Path())),
              std::vector<std::string>(std::begin(program), std::end(program)));
}

} // namespace
} // namespace quarzel
