/*
 * Asks whether a download may replace a local file: the constructor lays out the message and four
 * buttons from one table, each click stores its answer and accepts, and Ask runs the dialog
 * modally and returns that answer.
 */
#include "OverwriteDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "transfer/FTPDownloaderThread.h"

namespace kovra::desktop {

OverwriteDialog::OverwriteDialog(const std::string& name, QWidget* parent) : QDialog(parent) {
    setObjectName("Form3");
    setWindowTitle("Confirmation");
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QString("There is already a file named \"%1\" exist. Do you want to "
                                "overwrite it ?")
                            .arg(QString::fromStdString(name)),
                        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    // Plain text, so a file name holding markup is shown as it is written, not rendered.
    Label1->setTextFormat(Qt::PlainText);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    struct Button {
        QPushButton** button;
        const char* objectName;
        const char* text;
        QStyle::StandardPixmap icon;
        int answer;
    };
    const Button table[] = {
        {&BitBtn1, "BitBtn1", "&Yes", QStyle::SP_DialogYesButton, kAnswerYes},
        {&BitBtn2, "BitBtn2", "&No", QStyle::SP_DialogNoButton, kAnswerNo},
        {&BitBtn3, "BitBtn3", "&Yes to All", QStyle::SP_DialogApplyButton, kAnswerYesToAll},
        {&BitBtn4, "BitBtn4", "No to All", QStyle::SP_DialogCancelButton, kAnswerNoToAll},
    };
    for (const Button& entry : table) {
        auto* button = new QPushButton(style()->standardIcon(entry.icon), entry.text, this);
        button->setObjectName(entry.objectName);
        // The answer is copied out of the table entry, since the table is gone once the
        // constructor returns and the lambda runs later.
        const int answer = entry.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] {
            answer_ = answer;
            // accept() closes the dialog only after answer_ is set; closing it from the title bar
            // leaves answer_ at 0.
            accept();
        });
        buttons->addWidget(button);
        *entry.button = button;
    }
    BitBtn1->setDefault(true);
    layout->addLayout(buttons);
    // The size is fixed at what the layout asks for, but never smaller than 451 by 88.
    setFixedSize(sizeHint().expandedTo({451, 88}));
}

int OverwriteDialog::Ask(const std::string& name, QWidget* parent) {
    OverwriteDialog dialog(name, parent);
    dialog.exec();
    return dialog.Answer();
}

}  // namespace kovra::desktop
