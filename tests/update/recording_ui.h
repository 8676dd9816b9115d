#pragma once

#include "protocol/progress.h"
#include "update/update_control_host.h"
#include "update/update_ui.h"

#include <deque>
#include <functional>
#include <optional>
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

// Records what the update sequence tells the user; answers questions from a script (No when the
// script is empty). Waits do not sleep.
class RecordingUi : public UpdateUi
{
  public:
    void LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags) override
    {
        if (addToLog)
            InfoLines.push_back(text);
        if (showDialog)
            Boxes.push_back({text, dialogFlags});
        Events.push_back((showDialog ? "box:" : "info:") + text);
    }
    void AddStatus(const std::string& text) override
    {
        StatusLines.push_back(text);
        Events.push_back("status:" + text);
    }
    void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs) override
    {
        Notices.push_back((visible ? "on:" : "off:") + text + "@" + std::to_string(intervalMs));
    }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        Questions.push_back({text, caption, flags});
        Events.push_back("question:" + text);
        if (Answers.empty())
            return mb::IdNo;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void DelayWithMessages(int ms) override { Delays.push_back(ms); }
    void ProcessMessages() override { ++Processed; }
    Progress& UpdateProgress() override { return Overall; }
    Progress& ConnectProgress() override { return Connect; }
    Progress& WriteProgress() override { return Write; }
    Progress& VerifyProgress() override { return Verify; }

    std::vector<std::string> InfoLines;
    std::vector<std::string> StatusLines;
    std::vector<Box> Boxes;
    std::vector<Question> Questions;
    std::vector<std::string> Notices;
    std::vector<std::string> Events;
    std::vector<int> Delays;
    std::deque<int> Answers;
    int Processed = 0;
    CountingProgress Overall;
    PlainProgress Connect;
    PlainProgress Write;
    PlainProgress Verify;
};

// The window's side of the start handler, recorded.
class RecordingHost : public UpdateControlHost
{
  public:
    void ReloadFirmware() override
    {
        ++Reloads;
        if (OnReload)
            OnReload();
    }
    void EnterBusy(bool showMessages) override { Calls.push_back(showMessages ? "enter:top" : "enter"); }
    void LeaveBusy(bool showMessages) override { Calls.push_back(showMessages ? "leave:top" : "leave"); }
    void SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background) override
    {
        Caption = caption;
        Background = background;
    }

    int Reloads = 0;
    std::function<void()> OnReload;
    std::vector<std::string> Calls;
    std::string Caption;
    std::optional<std::uint32_t> Background;
};

} // namespace quarzel::test
