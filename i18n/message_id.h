#pragma once

namespace quarzel
{

// Names a message of the catalogue by its module-qualified name, e.g. "i18n.rsidle".
// A distinct type (not a bare string) so a misspelt name fails to compile.
struct MessageId
{
    const char* name;
};

} // namespace quarzel
