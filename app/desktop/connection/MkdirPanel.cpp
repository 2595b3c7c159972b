#include "connection/MkdirPanel.h"

#include "connection/PanelPlacement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kovra::desktop {

MkdirPanel::MkdirPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("mkdir");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName("New Folder");
    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel("Folder name:", this);
    mkdir_txt = new QLineEdit(this);
    mkdir_txt->setObjectName("mkdir_txt");
    mkdir_txt->setAccessibleName("Folder name");
    mkdir_txt->setMinimumWidth(160);
    label->setBuddy(mkdir_txt);
    create_btn = new QPushButton("Create", this);
    create_btn->setObjectName("mkdir_btn");
    create_btn->setDefault(true);
    cancel_btn = new QPushButton("Cancel", this);
    cancel_btn->setObjectName("mkdircancel_btn");
    layout->addWidget(label);
    layout->addWidget(mkdir_txt);
    layout->addWidget(create_btn);
    layout->addWidget(cancel_btn);
    connect(create_btn, &QPushButton::clicked, this, [this] {
        const QString name = mkdir_txt->text();
        Close();
        emit createRequested(name);
    });
    connect(mkdir_txt, &QLineEdit::returnPressed, create_btn, &QPushButton::click);
    connect(cancel_btn, &QPushButton::clicked, this, &MkdirPanel::Close);
    hide();
}

void MkdirPanel::Open() {
    mkdir_txt->clear();
    adjustSize();
    PlaceOverList(*this, false);
    show();
    raise();
    mkdir_txt->setFocus();
}

void MkdirPanel::Close() {
    mkdir_txt->clear();
    hide();
}

}  // namespace kovra::desktop
