#pragma once

namespace quarzel
{

// The weight of an information line or a box.
enum class InfoKind
{
    Information,
    Warning,
    Error,
};

} // namespace quarzel
