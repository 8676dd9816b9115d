/*
 * Gathers the defaults, limits, waiting times and wire bytes that the session and its helpers
 * share. The byte values are a contract with the device, so changing one here alone breaks the
 * exchange.
 */
#pragma once

#include <cstdint>

namespace quarzel
{

// Session constants shared by the whole program; times in milliseconds.
inline constexpr int DefaultConnectTries = 250;
inline constexpr const char* DefaultPassword = "Kivo";
// GetDeviceName returns this for a signature that is malformed or not in the table.
inline constexpr const char* UnknownDevice = "Unbekannt";
// Matches the ATmega rows of the chip list; the ATtiny2313 is built for 38400 and the PB0 chips
// for 57600.
inline constexpr int DefaultBaudRate = 115200;
inline constexpr bool DefaultDetectOneWire = false;
inline constexpr bool DefaultToggleDTR = true;
inline constexpr int PortSettleTime = 500;
inline constexpr int NoticeDelay = 150;
// 256 KiB, the flash of the ATmega2560, the largest in the chip list.
inline constexpr std::int32_t MaxMemorySize = 262144;
inline constexpr int MinBufferSize = 8;
inline constexpr int SmallBufferSize = 128;
inline constexpr std::int32_t MemoryViewLimit = 10240;
inline constexpr int ConnectPollTime = 25;
inline constexpr int DTRPulseTime = 50;
inline constexpr int ReceiveTimeout = 250;
inline constexpr int BlockTimeout = 750;
inline constexpr int ConnectListenTime = 100;
inline constexpr int SyncDelay = 100;
inline constexpr int SyncTimeout = 3000;
inline constexpr int VerifyBlockSize = 512;

// Protocol bytes.
inline constexpr std::uint8_t CommandPrefix = 0xA5;
// Same value as CommandPrefix, which is why an image byte 0xA5 must itself be escaped.
inline constexpr std::uint8_t EscapeByte = 0xA5;
inline constexpr std::uint8_t EscapeOffset = 0x80;
// Cannot be mistaken for an escaped image byte after 0xA5, since escaping yields only 0x93 or 0x25
// there.
inline constexpr std::uint8_t EndOfData = 0x80;
inline constexpr std::uint8_t PasswordPrefix = 0x0D;
inline constexpr std::uint8_t PasswordSuffix = 0xFF;
inline constexpr std::uint8_t ConnectAck = 0xA6;
inline constexpr std::uint8_t UnknownCommand = 0xA7;
inline constexpr std::uint8_t AnswerTag = 0xA8;
inline constexpr std::uint8_t ContinueAck = 0xA9;
inline constexpr std::uint8_t ResultOK = 0xAA;
inline constexpr std::uint8_t ResultFail = 0xAB;

// Command codes (the byte after CommandPrefix).
inline constexpr std::uint8_t CmdRevision = 0;
inline constexpr std::uint8_t CmdBufferSize = 1;
inline constexpr std::uint8_t CmdSignature = 2;
inline constexpr std::uint8_t CmdFlashSize = 3;
inline constexpr std::uint8_t CmdProgram = 4;
inline constexpr std::uint8_t CmdStart = 5;
inline constexpr std::uint8_t CmdCheckCRC = 6;
inline constexpr std::uint8_t CmdVerify = 7;

// Unknown is the session's state until a connection has found the line.
enum class WireMode : std::int32_t
{
    Unknown = 0,
    OneWire = 1,
    TwoWire = 2,
};

enum class FirmwareKeyMode : std::int32_t
{
    None = 0,
    Once = 1,
    EveryTenth = 2,
};

} // namespace quarzel
