/*
 * A hidden frame on top of the remote list. Open clears the box, sizes the frame, places it at the
 * left edge below the headers, shows and raises it, and focuses the box. Create takes the text,
 * closes the frame and then emits. Enter in the box clicks Create, and Cancel only closes.
 */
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
    nameBox_ = new QLineEdit(this);
    nameBox_->setObjectName("mkdir_txt");
    nameBox_->setAccessibleName("Folder name");
    nameBox_->setMinimumWidth(160);
    label->setBuddy(nameBox_);
    createButton_ = new QPushButton("Create", this);
    createButton_->setObjectName("mkdir_btn");
    createButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("mkdircancel_btn");
    layout->addWidget(label);
    layout->addWidget(nameBox_);
    layout->addWidget(createButton_);
    layout->addWidget(cancelButton_);
    connect(createButton_, &QPushButton::clicked, this, [this] {
        // The name is read before Close, because Close empties the box.
        const QString name = nameBox_->text();
        Close();
        emit createRequested(name);
    });
    // Enter goes through the button's click, so both ways of creating run the same handler.
    connect(nameBox_, &QLineEdit::returnPressed, createButton_, &QPushButton::click);
    connect(cancelButton_, &QPushButton::clicked, this, &MkdirPanel::Close);
    hide();
}

void MkdirPanel::Open() {
    nameBox_->clear();
    // The frame is sized to its contents before it is placed and shown.
    adjustSize();
    PlaceOverList(*this, false);
    show();
    // The frame is raised so it stays above the list's viewport.
    raise();
    nameBox_->setFocus();
}

void MkdirPanel::Close() {
    nameBox_->clear();
    hide();
}

}  // namespace kovra::desktop
