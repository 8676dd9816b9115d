#pragma once

namespace quarzel
{

// What the window needs of a progress bar (the overall bar is also the memory view's).
class Progress
{
  public:
    virtual ~Progress() = default;
    virtual void SetPosition(int position) = 0;
    virtual int Position() const = 0;
    virtual void SetMax(int max) = 0;
    virtual int Max() const = 0;
    virtual void SetStep(int step) = 0;
    virtual int Step() const = 0;
    // Position += Step, at most Max.
    virtual void StepIt() = 0;
};

// A progress bar that only keeps its numbers (tests).
class PlainProgress : public Progress
{
  public:
    void SetPosition(int position) override
    {
        m_position = position < 0 ? 0 : (position > m_max ? m_max : position);
    }
    int Position() const override { return m_position; }
    void SetMax(int max) override
    {
        m_max = max;
        if (m_position > m_max)
            m_position = m_max;
    }
    int Max() const override { return m_max; }
    void SetStep(int step) override { m_step = step; }
    int Step() const override { return m_step; }
    void StepIt() override { SetPosition(m_position + m_step); }

  private:
    int m_position = 0;
    int m_max = 100;
    int m_step = 1;
};

} // namespace quarzel
