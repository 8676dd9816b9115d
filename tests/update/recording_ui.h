#pragma once

#include "main/message_box_flags.h"
#include "platform/clock.h"
#include "protocol/progress.h"
#include "update/update_decisions.h"
#include "update/update_observer.h"

#include <deque>
#include <string>
#include <vector>

namespace quarzel::test
{

// A progress bar that also counts its steps and remembers every maximum it had.
class CountingProgress : public PlainProgress
{
  public:
    void StepIt() override
    {
        ++Steps;
        PlainProgress::StepIt();
    }
    void SetMax(int max) override
    {
        Maxima.push_back(max);
        PlainProgress::SetMax(max);
    }
    int Steps = 0;
    std::vector<int> Maxima;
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

// Records what an update job tells the user, with boxes and questions in the window's style flags;
// answers questions from a script (No when the script is empty).
class RecordingUi : public UpdateObserver, public UpdateDecisions
{
  public:
    void PhaseStarted(UpdatePhase phase) override { Phases.push_back(phase); }
    void Information(const std::string& text, InfoKind kind, InfoShow show) override
    {
        if (show != InfoShow::Box)
            InfoLines.push_back(text);
        if (show != InfoShow::List)
            Boxes.push_back({text, BoxFlags(kind)});
        Events.push_back((show != InfoShow::List ? "box:" : "info:") + text);
    }
    void StatusLine(const std::string& text) override
    {
        StatusLines.push_back(text);
        Events.push_back("status:" + text);
    }
    void Notice(bool on, const std::string& text, unsigned intervalMs) override
    {
        Notices.push_back((on ? "on:" : "off:") + text + "@" + std::to_string(intervalMs));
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
    Progress& UpdateProgress() override { return Overall; }
    Progress& ConnectProgress() override { return Connect; }
    Progress& WriteProgress() override { return Write; }
    Progress& VerifyProgress() override { return Verify; }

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

    std::vector<UpdatePhase> Phases;
    std::vector<std::string> InfoLines;
    std::vector<std::string> StatusLines;
    std::vector<Box> Boxes;
    std::vector<Question> Questions;
    std::vector<std::string> Notices;
    std::vector<std::string> Events;
    std::vector<int> Delays;
    std::vector<UpdateResult> Results;
    std::deque<int> Answers;
    PauseRecordingClock Clock{Delays};
    CountingProgress Overall;
    PlainProgress Connect;
    PlainProgress Write;
    PlainProgress Verify;
};

} // namespace quarzel::test
