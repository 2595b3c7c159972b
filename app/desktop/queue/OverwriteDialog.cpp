#include "queue/OverwriteDialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "transfer/DownloadWorker.h"

namespace kovra::desktop {
namespace {

// The form's own geometry; the controls only grow from it.
constexpr int kClientWidth = 451;
constexpr int kClientHeight = 88;
constexpr int kLabelLeft = 24;
constexpr int kLabelTop = 8;
constexpr int kLabelWidth = 409;
constexpr int kLabelHeight = 25;
constexpr int kButtonTop = 47;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonLefts[] = {40, 144, 248, 344};
constexpr int kFormButtons = 4;  // Resume comes after them, when offered
constexpr int kButtonGap = 8;    // between buttons pushed apart by a wide text
constexpr int kLabelRight = kClientWidth - kLabelLeft - kLabelWidth;
constexpr int kButtonBottom = kClientHeight - kButtonTop - kButtonHeight;
constexpr int kLabelToButtons = kButtonTop - kLabelTop - kLabelHeight;

std::string WithoutFolder(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash == std::string::npos || slash + 1 == name.size()) {
        return name;
    }
    return name.substr(slash + 1);
}

QFont FormFont(int points) {
    QFont font("Tahoma", points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

OverwriteDialog::OverwriteDialog(const std::string& name, QWidget* parent, bool canResume)
    : QDialog(parent) {
    setObjectName("Form3");
    setWindowTitle("Confirmation");
    // A fixed border: a title with a close box, nothing to resize, minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFont(8));
    const QString question = QString::fromStdString(OverwriteQuestionText(WithoutFolder(name)));
    questionLabel_ = new QLabel(question, this);
    questionLabel_->setObjectName("Label1");
    questionLabel_->setTextFormat(Qt::PlainText);  // a file name is never markup
    questionLabel_->setWordWrap(true);
    questionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    questionLabel_->setFont(FormFont(9));
    setAccessibleName("Confirmation");
    setAccessibleDescription(question);

    struct Button {
        QPushButton** button;
        const char* objectName;
        const char* text;
        const char* accessibleName;
        QStyle::StandardPixmap icon;
        QStyle::StandardPixmap fallback;  // for styles and themes without the first
        OverwriteAnswer answer;
    };
    const Button table[] = {
        {&yesButton_, "BitBtn1", "&Yes", "Yes", QStyle::SP_DialogYesButton,
         QStyle::SP_DialogOkButton, OverwriteAnswer::kYes},
        {&noButton_, "BitBtn2", "&No", "No", QStyle::SP_DialogNoButton,
         QStyle::SP_DialogCancelButton, OverwriteAnswer::kNo},
        {&yesToAllButton_, "BitBtn3", "&Yes to All", "Yes to All", QStyle::SP_DialogYesToAllButton,
         QStyle::SP_DialogApplyButton, OverwriteAnswer::kYesToAll},
        {&noToAllButton_, "BitBtn4", "No to All", "No to All", QStyle::SP_DialogAbortButton,
         QStyle::SP_BrowserStop, OverwriteAnswer::kNoToAll},
        {&resumeButton_, "BitBtn5", "&Resume", "Resume", QStyle::SP_MediaSeekForward,
         QStyle::SP_ArrowForward, OverwriteAnswer::kResume},
    };
    QWidget* previous = nullptr;
    for (const Button& entry : table) {
        if (entry.button == &resumeButton_ && !canResume) {
            continue;  // the local copy is not shorter: there is nothing to go on from
        }
        QIcon icon = style()->standardIcon(entry.icon);
        if (icon.isNull()) {
            icon = style()->standardIcon(entry.fallback);
        }
        auto* button = new QPushButton(icon, entry.text, this);
        button->setObjectName(entry.objectName);
        button->setAccessibleName(entry.accessibleName);
        const OverwriteAnswer answer = entry.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] {
            answer_ = answer;
            done(static_cast<int>(answer));
        });
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
        *entry.button = button;
    }
    yesButton_->setDefault(true);
    yesButton_->setFocus();
    PlaceControls();
}

void OverwriteDialog::PlaceControls() {
    int buttonHeight = kButtonHeight;
    QPushButton* const buttons[] = {yesButton_, noButton_, yesToAllButton_, noToAllButton_,
                                    resumeButton_};
    const int count = resumeButton_ != nullptr ? kFormButtons + 1 : kFormButtons;
    int widths[kFormButtons + 1] = {};
    for (int i = 0; i < count; ++i) {
        const QSize hint = buttons[i]->sizeHint();
        widths[i] = std::max(kButtonWidth, hint.width());
        buttonHeight = std::max(buttonHeight, hint.height());
    }
    // Resume goes after the form's four, as far from No to All as Yes to All is from it.
    int lefts[kFormButtons + 1] = {};
    for (int i = 0; i < count; ++i) {
        const int place = i < kFormButtons ? kButtonLefts[i] : 0;
        lefts[i] =
            i == 0 ? kButtonLefts[0] : std::max(place, lefts[i - 1] + widths[i - 1] + kButtonGap);
    }
    const int last = count - 1;
    int clientWidth = std::max(kClientWidth, lefts[last] + widths[last] + kLabelRight);

    // A word wider than the label (a long file name) widens the form, as far as the screen lets it.
    const QFontMetrics metrics(questionLabel_->font());
    int widestWord = 0;
    const QStringList words =
        questionLabel_->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    }
    const QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    const int screenWidth = shown != nullptr ? shown->availableGeometry().width() : clientWidth;
    const int widest = std::max(clientWidth, screenWidth - 2 * kLabelLeft);
    clientWidth = std::min(std::max(clientWidth, widestWord + kLabelLeft + kLabelRight), widest);

    const int labelWidth = clientWidth - kLabelLeft - kLabelRight;
    const int labelHeight = std::max(kLabelHeight, questionLabel_->heightForWidth(labelWidth));
    questionLabel_->setGeometry(kLabelLeft, kLabelTop, labelWidth, labelHeight);
    const int buttonTop = kLabelTop + labelHeight + kLabelToButtons;
    for (int i = 0; i < count; ++i) {
        buttons[i]->setGeometry(lefts[i], buttonTop, widths[i], buttonHeight);
    }
    setFixedSize(clientWidth, std::max(kClientHeight, buttonTop + buttonHeight + kButtonBottom));
}

// Esc answers No through the cancel button, as a click on it does; the close box alone leaves
// the answer unset.
void OverwriteDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        noButton_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

OverwriteAnswer OverwriteDialog::Ask(const std::string& name, QWidget* parent, bool canResume) {
    // The dialog belongs to parent while it is open: guarded in case parent goes first.
    QPointer<OverwriteDialog> dialog = new OverwriteDialog(name, parent, canResume);
    dialog->exec();
    if (dialog.isNull()) {
        return OverwriteAnswer::kClosed;
    }
    const OverwriteAnswer answer = dialog->Answer();
    delete dialog.data();
    return answer;
}

}  // namespace kovra::desktop
