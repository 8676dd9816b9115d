#pragma once

#include <QString>

namespace quarzel
{

// A caption as the user reads it: without the "&" that marks its Alt key ("&&" shows one "&").
QString WithoutMnemonic(const QString& caption);

} // namespace quarzel
