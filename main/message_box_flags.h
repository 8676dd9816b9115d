#pragma once

namespace quarzel
{

// Message box style flags and answers, as the platform's message box takes and gives them.
namespace mb
{
inline constexpr int IconError = 0x10;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconWarning = 0x30;
inline constexpr int IconInformation = 0x40;
inline constexpr int Ok = 0x00; // one OK button
inline constexpr int YesNo = 0x04;
inline constexpr int DefButton2 = 0x100;
inline constexpr int IdOk = 1;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
} // namespace mb

} // namespace quarzel
