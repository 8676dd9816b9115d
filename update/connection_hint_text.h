#pragma once

#include "platform/connection_hint.h"
#include "update/update_options.h"

#include <string>

namespace quarzel
{

// The "Hinweis" line for a connection that failed with what was heard, naming the options of this
// run that apply; empty for classes that have their own line elsewhere (or nothing to add).
std::string ConnectionHintText(ConnectionHint hint, const UpdateOptions& options);

} // namespace quarzel
