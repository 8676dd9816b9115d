#pragma once

#include "main/message_box_flags.h"
#include "platform/clock.h"
#include "update/update_decisions.h"
#include "update/update_observer.h"
#include "update/update_texts.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quarzel::test
{

// The overall step as a bar shows it: its position, the steps it took one by one and every
// number of steps it was given.
class OverallRecord
{
  public:
    void Set(int step, int steps)
    {
        if (Maxima.empty() || Maxima.back() != steps)
            Maxima.push_back(steps);
        // A step is one more; the jump to the end of a run that succeeded is no step.
        if (step == m_position + 1 && step < steps)
            ++Steps;
        m_position = step;
    }
    void Reset() { m_position = 0; }
    int Position() const { return m_position; }

    int Steps = 0;
    std::vector<int> Maxima;

  private:
    int m_position = 0;
};

// The numbers of one phase's progress as they came.
struct PhaseProgress
{
    std::int32_t Done = 0;
    std::int32_t Total = 0;
    std::vector<std::int32_t> Reports;
};

struct Box
{
    std::string Text;
    int Flags = 0;
    bool operator==(const Box&) const = default;
};

struct Question
{
    std::string Text;
    std::string Caption;
    int Flags = 0;
    bool operator==(const Question&) const = default;
};

// The machine's clock, with the run's pauses written down (they still wait).
class PauseRecordingClock : public Clock
{
  public:
    explicit PauseRecordingClock(std::vector<int>& pauses) : m_pauses(pauses) {}
    std::int64_t NowMs() override { return SystemClock().NowMs(); }
    void SleepMs(int ms) override { SystemClock().SleepMs(ms); }
    void Pause(int ms, const StopToken& stop) override
    {
        m_pauses.push_back(ms);
        Clock::Pause(ms, stop);
    }

  private:
    std::vector<int>& m_pauses;
};

// Records what an update job tells the user as the window shows it: boxes and questions in the
// window's style flags, notices with the window's blink; answers questions from a script (No when
// the script is empty).
class RecordingUi : public UpdateObserver, public UpdateDecisions
{
  public:
    void PhaseStarted(UpdatePhase phase) override
    {
        Phases.push_back(phase);
        // As the window resets its bars when the run has ended.
        if (phase == UpdatePhase::Ending)
            Overall.Reset();
    }
    void Information(const std::string& text, InfoKind) override
    {
        InfoLines.push_back(text);
        Events.push_back("info:" + text);
    }
    void StatusLine(const std::string& text) override
    {
        StatusLines.push_back(text);
        Events.push_back("status:" + text);
        if (OnStatusLine)
            OnStatusLine(text);
    }
    void Notice(UpdateNotice notice) override
    {
        const bool on = notice != UpdateNotice::Off;
        Notices.push_back((on ? "on:" : "off:") + UpdateTexts::NoticeText(notice) + "@" +
                          (notice == UpdateNotice::Running ? "1000" : "500"));
    }
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override
    {
        PhaseProgress& p = phase == UpdatePhase::Connecting    ? Connect
                           : phase == UpdatePhase::Programming ? Write
                                                               : Verify;
        p.Done = done;
        p.Total = total;
        p.Reports.push_back(done);
    }
    void OverallProgress(int step, int steps) override { Overall.Set(step, steps); }
    void Note(UpdateNote note, std::int64_t durationMs) override
    {
        AddBox(UpdateTexts::NoteBox(note, durationMs), InfoKind::Information);
    }
    void Failed(const UpdateFailure& failure) override
    {
        Failures.push_back(failure);
        AddBox(UpdateTexts::FailureBox(failure, HintInBox), UpdateTexts::FailureBoxKind(failure));
    }
    bool Ask(UpdateQuestion question, const std::string& text) override
    {
        const int flags = question == UpdateQuestion::VerifyAnyway
                              ? mb::YesNo | mb::IconQuestion
                              : mb::YesNo | mb::IconWarning | mb::DefButton2;
        Questions.push_back({text, "Quarzel", flags});
        Events.push_back("question:" + text);
        if (Answers.empty())
            return false;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer == mb::IdYes;
    }
    void Finished(const UpdateResult& result) override { Results.push_back(result); }

    static int BoxFlags(InfoKind kind)
    {
        switch (kind)
        {
        case InfoKind::Error:
            return mb::IconError;
        case InfoKind::Warning:
            return mb::IconWarning;
        case InfoKind::Information:
            break;
        }
        return mb::IconInformation;
    }

    // The window's choice: its information list is out of sight, so a failure's hint goes into its box.
    bool HintInBox = false;
    std::vector<UpdatePhase> Phases;
    std::vector<std::string> InfoLines;
    std::vector<std::string> StatusLines;
    std::vector<test::Box> Boxes;
    std::vector<UpdateFailure> Failures;
    std::vector<Question> Questions;
    std::vector<std::string> Notices;
    std::vector<std::string> Events;
    std::vector<int> Delays;
    std::vector<UpdateResult> Results;
    std::deque<int> Answers;
    PauseRecordingClock Clock{Delays};
    // Called with every status line as the run reports it (on the run's thread).
    std::function<void(const std::string&)> OnStatusLine;
    OverallRecord Overall;
    PhaseProgress Connect;
    PhaseProgress Write;
    PhaseProgress Verify;

  private:
    void AddBox(const std::string& text, InfoKind kind)
    {
        // A declined update has no box.
        if (text.empty())
            return;
        Boxes.push_back({text, BoxFlags(kind)});
        Events.push_back("box:" + text);
    }
};

} // namespace quarzel::test
