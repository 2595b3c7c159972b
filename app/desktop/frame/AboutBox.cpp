/*
 * Builds the About dialog: the application icon on the left; the name, version, one line of
 * description and an Ok button on the right. ShowSplash reuses the same dialog as a borderless
 * splash that hides Ok and closes itself after kSplashMilliseconds.
 */
#include "frame/AboutBox.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Version.h"
#include "frame/FrameImages.h"

namespace kovra::desktop {
namespace {

constexpr char kBottomLine[] = "An FTP client for the Linux desktop.";

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setFixedSize(486, 309);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    picture->setFixedSize(201, 289);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(ApplicationIcon().pixmap(160, 160));
    picture->setAccessibleName("Kovra FTP");
    layout->addWidget(picture);
    auto* text = new QVBoxLayout;
    auto* name = new QLabel("Kovra FTP", this);
    name->setObjectName("ProductName");
    // When Impact is missing, the SansSerif style hint lets Qt fall back to a sans-serif face.
    QFont face("Impact");
    face.setStyleHint(QFont::SansSerif);
    face.setWeight(QFont::Black);
    face.setPixelSize(32);
    name->setFont(face);
    auto* version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(kVersionText), this);
    version->setObjectName("Version");
    auto* bottom = new QLabel(kBottomLine, this);
    bottom->setObjectName("Comments");
    bottom->setWordWrap(true);
    text->addSpacing(24);
    text->addWidget(name);
    text->addWidget(version);
    text->addStretch();
    text->addWidget(bottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    text->addWidget(buttons);
    layout->addLayout(text);
}

void AboutBox::ShowSplash() {
    // With no parent, the splash is a top-level window of its own. WA_DeleteOnClose frees it once
    // it closes.
    auto* splash = new AboutBox(nullptr);
    splash->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // The splash has no Ok button; findChild returns the only button box the constructor made.
    splash->findChild<QDialogButtonBox*>()->hide();
    splash->show();
    // splash is the timer's context, so the call is dropped if the splash was already closed and
    // deleted.
    QTimer::singleShot(kSplashMilliseconds, splash, &QWidget::close);
}

}  // namespace kovra::desktop
