/*
 * A floating frame over the remote list with nine permission boxes in three group boxes, plus Set
 * and Cancel. Open fills the boxes from a row's permission text through BoxesFromAttribs, places
 * the frame over the list and shows it. Set hides the frame and emits the mode digits that
 * ModeDigits builds from Boxes(). Cancel only hides it. Box i is group g and right r with i = g *
 * 3 + r, so index 0 is the owner's read right.
 */
#include "connection/ChmodPanel.h"

#include "connection/PanelPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::desktop {
namespace {

// The order of kGroups and kRights fixes how boxes_ and PermissionBoxes are indexed, and kNames
// must follow the same order.
constexpr std::array<const char*, 3> kGroups = {"Owner", "Group", "Other"};
constexpr std::array<const char*, 3> kRights = {"Read", "Write", "Execute"};
constexpr std::array<const char*, 9> kNames = {"ro_chk", "wo_chk", "eo_chk", "rg_chk", "wg_chk",
                                               "eg_chk", "rp_chk", "wp_chk", "ep_chk"};

}  // namespace

ChmodPanel::ChmodPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("chmod");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName("Permissions");
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        auto* box = new QGroupBox(kGroups[g], this);
        auto* column = new QVBoxLayout(box);
        for (std::size_t r = 0; r < kRights.size(); ++r) {
            auto* check = new QCheckBox(kRights[r], box);
            // Example: Group (g = 1) and Write (r = 1) give i = 4, which is "wg_chk".
            const std::size_t i = g * 3 + r;
            check->setObjectName(kNames[i]);
            // Gives names such as "Owner Read" for screen readers, because the visible text "Read"
            // appears three times.
            check->setAccessibleName(QString("%1 %2").arg(kGroups[g], kRights[r]));
            boxes_[i] = check;
            column->addWidget(check);
        }
        groups->addWidget(box);
    }
    layout->addLayout(groups);
    auto* note = new QLabel("Not all servers support the permissions", this);
    note->setStyleSheet("color: red;");
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    setButton_ = new QPushButton("Set", this);
    setButton_->setObjectName("set_btn");
    // As the default button, Set is the one that Enter presses inside the panel.
    setButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("chmodcancel_btn");
    buttons->addStretch();
    buttons->addWidget(setButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    connect(setButton_, &QPushButton::clicked, this, [this] {
        // Hidden before the signal is emitted, so the panel is already gone when the handler runs.
        hide();
        emit setRequested(QString::fromStdString(ModeDigits(Boxes())));
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::hide);
    // Stays hidden until Open is called.
    hide();
}

void ChmodPanel::Open(const QString& attribs) {
    // checked[i] follows the same order as boxes_, so the copy below is index for index.
    const PermissionBoxes checked = BoxesFromAttribs(attribs.toStdString());
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i]->setChecked(checked[i]);
    }
    // The frame is sized to its contents before PlaceOverList positions it.
    adjustSize();
    PlaceOverList(*this, true);
    show();
    raise();
    // Focus goes to the owner's read box, so the keyboard starts at the first box.
    boxes_[0]->setFocus();
}

PermissionBoxes ChmodPanel::Boxes() const {
    // Zero-initialised, so every box starts unchecked until it is read.
    PermissionBoxes checked{};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        checked[i] = boxes_[i]->isChecked();
    }
    return checked;
}

}  // namespace kovra::desktop
