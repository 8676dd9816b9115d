#pragma once

#include "update/info_kind.h"
#include "update/update_facts.h"
#include "update/update_failure.h"
#include "update/update_note.h"
#include "update/update_notice.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace quarzel
{

// The words of a job's boxes, notices and closing lines: the window shows them in its boxes and
// its notice, the command line on its lines and in its results, the job in its log.
class UpdateTexts
{
  public:
    // Parts of a composed text joined by the catalogue's line break (an empty part: an empty line).
    static std::string Lines(std::initializer_list<std::string> parts);
    // The box for a failure; withHint: its hint follows after an empty line (the window's choice
    // while its information list is out of sight). Empty for a failure that has no box.
    static std::string FailureBox(const UpdateFailure& failure, bool withHint);
    static InfoKind FailureBoxKind(const UpdateFailure& failure);
    // The line that says how the job failed: the last status line before the "cancelled" line,
    // or for a refusal its box.
    static std::string FailureLine(const UpdateFailure& failure);
    // The information line of an unexpected failure.
    static std::string ExceptionReport(const UpdateFailure& failure);
    static std::string NoteBox(UpdateNote note, std::int64_t durationMs);
    static std::string NoticeText(UpdateNotice notice);
    // "Gesamtdauer: hh:mm:ss".
    static std::string DurationLine(std::int64_t ms);
    // The line of an interrupted run; by: a signal number or StopToken::UserRequest. It says what the
    // run left on the device: its firmware unchanged (nothing written yet), possibly incomplete, or
    // the whole image.
    static std::string InterruptionLine(int by, const UpdateFacts& facts);
};

} // namespace quarzel
