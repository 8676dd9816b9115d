#pragma once

#include "platform/registry_reader.h"

#include <memory>

namespace quarzel
{

// The machine's registry: the real one on Windows, the read-only view of serial devices elsewhere.
std::unique_ptr<RegistryReader> CreateSystemRegistryReader();

} // namespace quarzel
