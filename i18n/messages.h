#pragma once

#include "i18n/message_id.h"

// Every text the program shows, by name. Look-ups happen at the moment of use
// (see catalogue.h), so a translation installed at start-up replaces them all.
namespace quarzel::msg
{

#define QUARZEL_MESSAGE(module, name, german) inline constexpr MessageId name{#module "." #name};
#include "i18n/message_list.h"
#undef QUARZEL_MESSAGE

} // namespace quarzel::msg
