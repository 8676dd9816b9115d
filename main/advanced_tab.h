#pragma once

#include "main/memory_view_controller.h"
#include "tools/port_lists.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace quarzel
{

// The "Erweitert" tab: connection and update options and the memory view group. Keeps its own
// controls consistent (key controls follow ckbFWKey, the attempts field stays a positive number).
class AdvancedTab : public QWidget
{
    Q_OBJECT

  public:
    explicit AdvancedTab(QWidget* parent = nullptr);

    void FillBaudRates(const EntryList& rates, int selected);
    // The memory view's controls, for its controller.
    void AttachMemoryView(MemoryViewController::Environment& view) const;

    void ckbFWKeyChange();

  signals:
    void ShowMemoryToggled();

  private:
    void edtConnectTriesChange();

    QComboBox* cmbBaudRate = nullptr;
    QLineEdit* edtConnectTries = nullptr;
    QCheckBox* ckbFWKey = nullptr;
    QRadioButton* rdbFWKeyOnce = nullptr;
    QRadioButton* rdbFWKeyTenth = nullptr;
    QComboBox* cmbFWKeyParseMode = nullptr;
    QLineEdit* edtFWKey = nullptr;
    QCheckBox* ckbShowMemory = nullptr;
    QGroupBox* gpbMemoryView = nullptr;
    QTableView* stgMemoryView = nullptr;
};

} // namespace quarzel
