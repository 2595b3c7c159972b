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
            const std::size_t i = g * 3 + r;
            check->setObjectName(kNames[i]);
            check->setAccessibleName(QString("%1 %2").arg(kGroups[g], kRights[r]));
            boxes[i] = check;
            column->addWidget(check);
        }
        groups->addWidget(box);
    }
    layout->addLayout(groups);
    auto* note = new QLabel("Not all servers support the permissions", this);
    note->setStyleSheet("color: red;");
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    set_btn = new QPushButton("Set", this);
    set_btn->setObjectName("set_btn");
    set_btn->setDefault(true);
    cancel_btn = new QPushButton("Cancel", this);
    cancel_btn->setObjectName("chmodcancel_btn");
    buttons->addStretch();
    buttons->addWidget(set_btn);
    buttons->addWidget(cancel_btn);
    layout->addLayout(buttons);
    connect(set_btn, &QPushButton::clicked, this, [this] {
        hide();
        emit setRequested(QString::fromStdString(ModeDigits(Boxes())));
    });
    connect(cancel_btn, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void ChmodPanel::Open(const QString& attribs) {
    const PermissionBoxes checked = BoxesFromAttribs(attribs.toStdString());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setChecked(checked[i]);
    }
    adjustSize();
    PlaceOverList(*this, true);
    show();
    raise();
    boxes[0]->setFocus();
}

PermissionBoxes ChmodPanel::Boxes() const {
    PermissionBoxes checked{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        checked[i] = boxes[i]->isChecked();
    }
    return checked;
}

}  // namespace kovra::desktop
