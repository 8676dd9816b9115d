// Arbitrary bytes as a firmware file. The loader may refuse them only with one of its own
// messages, and Loaded must tell the truth; anything else (another exception, a crash, a
// sanitizer report) aborts.
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/messages.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace quarzel;

// The fixed start of each loader message, up to its first placeholder.
const std::vector<std::string>& LoaderMessagePrefixes()
{
    static const std::vector<std::string> prefixes = []
    {
        std::vector<std::string> list;
        for (MessageId id : {msg::rserrfileformat, msg::rserrrecordlength, msg::rserrtoolarge,
                             msg::rserrrecordduplicate, msg::rserrrecordinvalid, msg::rserrrecordchecksum,
                             msg::rserrnoeof, msg::rserrnocontent, msg::rserrsegmentrange})
        {
            const std::string& text = i18n::Text(id);
            list.push_back(text.substr(0, text.find('%')));
        }
        return list;
    }();
    return prefixes;
}

bool IsLoaderMessage(const std::string& message)
{
    for (const auto& prefix : LoaderMessagePrefixes())
        if (!prefix.empty() && message.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

[[noreturn]] void Abort(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_hex_loader: %s: %s\n", what, detail.c_str());
    std::abort();
}

void LoadOnce(std::string_view text, bool strict)
{
    static MemoryBuffer memory(MaxMemorySize, true);
    try
    {
        LoadHexText(text, memory, strict);
        if (!memory.Loaded || memory.UsedSize() <= 0 || memory.UsedSize() > MaxMemorySize)
            Abort("inconsistent result", "Loaded or UsedSize wrong after a clean load");
    }
    catch (const Exception& e)
    {
        if (!IsLoaderMessage(e.what()))
            Abort("foreign message", e.what());
        if (memory.Loaded)
            Abort("inconsistent result", "Loaded set after a fault");
    }
    catch (const std::exception& e)
    {
        Abort("foreign exception", e.what());
    }
    catch (...)
    {
        Abort("foreign exception", "not a std::exception");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LoadOnce(text, true);
    // Never used by the program, but it must not crash either.
    LoadOnce(text, false);
    return 0;
}
