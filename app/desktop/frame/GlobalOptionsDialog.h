#pragma once
// The Global Options dialog: the defaults for quick connections and for the start of the
// program, on three pages chosen from a tree, read from and saved to the options file.

#include <QDialog>
#include <filesystem>

class QComboBox;
class QLineEdit;
class QShowEvent;
class QSpinBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace kovra::desktop {

class GlobalOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // Reads the options file into the controls; a file that cannot be read is reported once.
    GlobalOptionsDialog(std::filesystem::path dataFolder, QWidget* parent);

  signals:
    // The options file was written (Ok or Apply).
    void saved();

  private:
    void BuildControls();
    void LoadControls();
    void showEvent(QShowEvent* event) override;
    void ShowChosenPage();
    void PickLocalFolder();
    void SaveAndClose();
    void Apply();
    // Writes the controls to the options file; false, after telling the user, when nothing was
    // written.
    bool SaveControls();

    std::filesystem::path dataFolder_;
    QString loadProblem_;  // shown once, when the dialog first shows

    QTreeWidget* pageTree_ = nullptr;  // "General", "Connection", "Transfer"
    QStackedWidget* pages_ = nullptr;
    QLineEdit* localFolderBox_ = nullptr;
    QToolButton* localFolderButton_ = nullptr;
    QLineEdit* remoteFolderBox_ = nullptr;
    QComboBox* protocolBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QComboBox* connectionTypeBox_ = nullptr;
    QComboBox* encryptionBox_ = nullptr;  // in the order of Encryption
    QComboBox* charsetBox_ = nullptr;     // in the order of OfferedCharsets()
    QComboBox* transferTypeBox_ = nullptr;
    QSpinBox* retriesBox_ = nullptr;        // how often a broken file is tried again
    QSpinBox* connectionsBox_ = nullptr;    // files of one request moving at once
    QSpinBox* downloadLimitBox_ = nullptr;  // KiB/s, 0: none
    QSpinBox* uploadLimitBox_ = nullptr;    // KiB/s, 0: none
    QPushButton* okButton_ = nullptr;       // "Ok"
    QPushButton* cancelButton_ = nullptr;   // "Cancel"
    QPushButton* applyButton_ = nullptr;    // "Apply"
};

}  // namespace kovra::desktop
