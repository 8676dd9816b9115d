#pragma once

#include "i18n/message_id.h"
#include "i18n/messages.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarzel::i18n
{

// Current text of a message: the installed translation if it has the name, else the German default.
const std::string& Text(MessageId id);

// Same, by qualified name ("protocol.rserrnoack"); unknown names give an empty text.
const std::string& Text(std::string_view qualifiedName);

// Replaces texts by qualified name. Names the translation lacks keep their German default;
// names that are not in the catalogue are ignored. A text whose placeholders differ from the German
// one (FormatDirectives) is refused and the German text kept. Installing again replaces the
// previous one.
void InstallTranslation(const std::unordered_map<std::string, std::string>& texts);

// Names whose text the installed translation had refused, sorted; empty without a translation.
const std::vector<std::string>& RefusedTranslations();

// Back to the German defaults.
void RemoveTranslation();

} // namespace quarzel::i18n
