#pragma once
// The floating permissions panel over the remote list: nine boxes for read, write and execute of
// owner, group and other, "Set" and "Cancel".

#include <QFrame>
#include <array>

#include "PermissionDigits.h"

class QCheckBox;
class QPushButton;

namespace kovra::desktop {

class ChmodPanel : public QFrame {
    Q_OBJECT

  public:
    explicit ChmodPanel(QWidget* parent);
    // Sets the boxes from a row's permission text and shows the panel.
    void Open(const QString& attribs);
    PermissionBoxes Boxes() const;

  signals:
    // "Set": the three digits of the checked boxes.
    void setRequested(const QString& digits);

  private:
    // ro_chk, wo_chk, eo_chk, rg_chk, wg_chk, eg_chk, rp_chk, wp_chk, ep_chk.
    std::array<QCheckBox*, 9> boxes_{};
    QPushButton* setButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace kovra::desktop
