/*
 * Turns the outcome of an update job into catalogue text: failure boxes and lines, notes, notices,
 * the duration and the interruption line. The functions keep no state; a value that says what
 * happened goes in and finished text comes out. Lines joins the parts of the composed texts, and
 * FailureBox is the base on which FailureLine builds its answer for refusals. An empty result
 * means there is nothing to show.
 */
#include "update/update_texts.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/run_interruption.h"
#include "platform/stop_token.h"
#include "tools/text_conversions.h"
#include "update/update_job.h"

#include <initializer_list>

namespace quarzel
{
namespace
{

const std::string& T(MessageId id)
{
    return i18n::Text(id);
}

// For outcomes where the job never got going: the message, an empty line, then the idle text.
std::string Idle(MessageId id)
{
    return UpdateTexts::Lines({T(id), "", T(msg::rsidle)});
}

// A step's failure: what it was doing, what went wrong, and that the update stops.
std::string StepBox(const std::string& heading, const std::string& message)
{
    return UpdateTexts::Lines({heading, message, "", T(msg::rsinfocanceling)});
}

} // namespace

std::string UpdateTexts::FailureBox(const UpdateFailure& f, bool withHint)
{
    std::string box;
    // A case that returns here skips the hint step below, so its text is the same whatever
    // withHint says. A case that breaks leaves its text in box and can still get the hint. A new
    // kind has to pick one of the two.
    switch (f.Kind)
    {
    case FailureKind::NoPort:
        return Idle(msg::rserrnocomsel);
    case FailureKind::NoBaudRate:
        return Idle(msg::rserrnobaudsel);
    case FailureKind::NoPassword:
        return Lines({T(msg::rserrnopassword), T(msg::rsinfonopassword)});
    case FailureKind::BadPassword:
        return f.Message;
    case FailureKind::BadKey:
        return Lines({T(msg::rserrpasswordformat), f.Message, "", T(msg::rsinfoconnectionimpossible)});
    case FailureKind::NoTask:
        return Idle(msg::rsinfonotask);
    case FailureKind::NoFirmware:
        return Idle(msg::rsinfonofirmware);
    case FailureKind::Declined:
        return {};
    case FailureKind::PortOpen:
        box = Lines({f.Message, "", T(msg::rscomerropen), T(msg::rscominfoblocked)});
        break;
    case FailureKind::Connection:
        box = StepBox(T(msg::rslogconnecting), f.Message);
        break;
    case FailureKind::Configuration:
        box = StepBox(T(msg::rslogreadsettings), f.Message);
        break;
    case FailureKind::Crc:
        box = StepBox(T(msg::rscrclogsum), f.Message);
        break;
    case FailureKind::VerifyRequired:
        box = Lines({f.Message, "", T(msg::rsinfocanceling)});
        break;
    case FailureKind::Programming:
        // The device's old firmware may be gone already.
        box = Lines({StepBox(Format(msg::rsuploadlogprogress, {f.Address.value_or(0)}), f.Message),
                     T(msg::rsinfocorruption)});
        break;
    // Without a recorded address the heading shows 0, so a 0 there can also mean that none was
    // known.
    case FailureKind::Verification:
        box = StepBox(Format(msg::rsverifylogprogress, {f.Address.value_or(0)}), f.Message);
        break;
    case FailureKind::Unexpected:
        box = ExceptionReport(f);
        break;
    }
    // The hint is checked for emptiness first, as joining an empty one would leave blank lines at
    // the end of the box.
    if (withHint && !f.Hint.empty())
        box = Lines({box, "", f.Hint});
    return box;
}

InfoKind UpdateTexts::FailureBoxKind(const UpdateFailure& f)
{
    switch (f.Kind)
    {
    case FailureKind::NoPort:
    case FailureKind::NoBaudRate:
    case FailureKind::NoTask:
    case FailureKind::NoFirmware:
        return InfoKind::Information;
    // Missing or malformed passwords and keys count as errors too. Declined also lands here, but
    // its box text is empty.
    default:
        return InfoKind::Error;
    }
}

std::string UpdateTexts::FailureLine(const UpdateFailure& f)
{
    switch (f.Kind)
    {
    case FailureKind::NoPort:
    case FailureKind::NoBaudRate:
    case FailureKind::NoPassword:
    case FailureKind::BadPassword:
    case FailureKind::BadKey:
    case FailureKind::NoTask:
    case FailureKind::NoFirmware:
        // Passing false keeps the hint out of the line.
        return FailureBox(f, false);
    case FailureKind::Programming:
    case FailureKind::Verification:
        // The address is padded to six hex digits: 7936 gives "(0x001f00)".
        return Format("%s (0x%.6x)", {f.Message, f.Address.value_or(0)});
    default:
        return f.Message;
    }
}

std::string UpdateTexts::ExceptionReport(const UpdateFailure& f)
{
    std::string report = Lines({T(msg::rsexception), f.Message});
    // The port's own error text gets a line only when there is one, which avoids an empty "(COM:
    // )".
    if (!f.PortError.empty())
        report = Lines({report, Format("(COM: %s)", {f.PortError})});
    return report;
}

std::string UpdateTexts::NoteBox(UpdateNote note, std::int64_t durationMs)
{
    switch (note)
    {
    case UpdateNote::SwitchDeviceOff:
        return Lines({T(msg::rslogshutdown), "", T(msg::rsinfodontdisconnect)});
    case UpdateNote::StartManually:
        return Lines({T(msg::rsrebooterrcommand), "", T(msg::rsrebootinfocommand)});
    // Leaves the switch for the success text below, the only one that uses durationMs.
    case UpdateNote::Succeeded:
        break;
    }
    return Lines({T(msg::rslogupdatesuccess), DurationLine(durationMs)});
}

std::string UpdateTexts::NoticeText(UpdateNotice notice)
{
    switch (notice)
    {
    case UpdateNotice::SwitchOn:
        return T(msg::rsnoticerestart);
    case UpdateNotice::StartBootloader:
        return T(msg::rsnoticestartboot);
    case UpdateNotice::Running:
        return T(msg::rsnoticerunning);
    case UpdateNotice::Off:
        break;
    }
    return {};
}

std::string UpdateTexts::DurationLine(std::int64_t ms)
{
    return Format(msg::rslogduration, {UpdateJob::FormatDuration(ms)});
}

std::string UpdateTexts::InterruptionLine(int by, const UpdateFacts& facts)
{
    const std::string who =
        by == StopToken::UserRequest ? T(msg::rsinterruptuser) : RunInterruption::SignalName(by);
    // Programmed is tested first because it outranks ProgrammingBegan: with both set, the line
    // reports the complete image. With neither set, the device counts as unchanged.
    const MessageId line = facts.Programmed         ? msg::rsinfoupdateinterruptedcomplete
                           : facts.ProgrammingBegan ? msg::rsinfoupdateinterrupted
                                                    : msg::rsinfoupdateinterruptedunchanged;
    return Format(line, {who});
}

} // namespace quarzel

namespace quarzel
{

std::string UpdateTexts::Lines(std::initializer_list<std::string> parts)
{
    std::string text;
    // A flag, not a test for empty text, decides on the break, so an empty first part still yields
    // its empty line. The parts "a", "", "b" become "a", two breaks, "b", with no break at the
    // end.
    bool first = true;
    for (const auto& part : parts)
    {
        if (!first)
            text += LineBreak;
        text += part;
        first = false;
    }
    return text;
}

} // namespace quarzel
