// The "Interface Setting" dialog: every link parameter of InterfaceSetting in one modal window.
// Opening fills the controls from the record; Change stores every control back; Cancel, Esc
// and the close box store nothing. Its client area is the outer size less the borders alone,
// not the title bar as for the main window: the lowest controls would not fit otherwise.
#pragma once

#include "core/RunState.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class DlgIFSet : public QDialog {
    Q_OBJECT
public:
    explicit DlgIFSet(InterfaceSetting& setting, QWidget* owner = nullptr);

private:
    void fillFromSetting();
    void CmdSet_Click();

    InterfaceSetting& setting_;
    QButtonGroup* optIFGroup_; // OptIF (0) to (3) as one group, id = index
    std::array<QRadioButton*, 4> OptIF_{};
    QComboBox* CboCOMPort_;
    QComboBox* CboCOMBaud_;
    QComboBox* CboCOMParity_;
    QComboBox* CboCOMBitLen_;
    QCheckBox* ChkResponse_;
    QComboBox* CboLPTPort_;
    QCheckBox* ChkVirtualLPT_;
    QCheckBox* ChkCRSet_;
    QLineEdit* TxtLANPort_;
    std::array<QLineEdit*, 4> TxtLANPrnIP_{};
};
