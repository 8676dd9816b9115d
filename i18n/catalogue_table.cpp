/*
 * Builds the message table once, on the first call, by expanding the message list into name and
 * text pairs.
 */
#include "i18n/catalogue_table.h"

namespace quarzel::i18n
{

const std::vector<CatalogueEntry>& DefaultCatalogue()
{
    static const std::vector<CatalogueEntry> entries = {
#define QUARZEL_MESSAGE(module, name, german) {#module "." #name, german},
#include "i18n/message_list.h"
#undef QUARZEL_MESSAGE
    };
    return entries;
}

} // namespace quarzel::i18n
