#pragma once
// The Global Options dialog: the defaults for quick connections and for the start of the
// program, on three pages chosen from a tree, read from and saved to the options file.

#include <QDialog>
#include <filesystem>

class QComboBox;
class QLineEdit;
class QShowEvent;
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

    QTreeWidget* TreeView1 = nullptr;  // "General", "Connection", "Transfer"
    QStackedWidget* PageControl1 = nullptr;
    QLineEdit* DefaultFolder_txt = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLineEdit* DefaultRemote_txt = nullptr;
    QComboBox* ProtocolType_cmbo = nullptr;
    QLineEdit* DefaultPort_txt = nullptr;
    QComboBox* ConnectionType_cmbo = nullptr;
    QComboBox* Encryption_cmbo = nullptr;  // in the order of Encryption
    QComboBox* TransferType_cmbo = nullptr;
    QPushButton* Button1 = nullptr;  // "Ok"
    QPushButton* Button2 = nullptr;  // "Cancel"
    QPushButton* Button3 = nullptr;  // "Apply"

  signals:
    // The options file was written (Ok or Apply).
    void saved();

  private:
    void BuildControls();
    void LoadControls();
    void showEvent(QShowEvent* event) override;
    void TreeView1Change();
    void SpeedButton1Click();
    void Button1Click();
    void Button3Click();
    // Writes the controls to the options file; false, after telling the user, when nothing was
    // written.
    bool SaveControls();

    std::filesystem::path dataFolder_;
    QString loadProblem_;  // shown once, when the dialog first shows
};

}  // namespace kovra::desktop
