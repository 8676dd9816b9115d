#pragma once

#include <vector>

namespace quarzel::i18n
{

struct CatalogueEntry
{
    const char* name; // module-qualified
    const char* text; // German default, UTF-8
};

// Every message with its default text, in catalogue order.
const std::vector<CatalogueEntry>& DefaultCatalogue();

} // namespace quarzel::i18n
