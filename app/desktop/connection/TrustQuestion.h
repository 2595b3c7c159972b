#pragma once
// The parts the trust questions share (an unknown certificate, an unknown SSH host key): the
// warning heading, selectable values to compare, and Connect and Cancel with Cancel the default,
// so that Enter never trusts by accident.

#include <QString>
#include <string>

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace kovra::desktop {

// A plain-text value that can be selected and copied, such as a fingerprint to compare.
QLabel* SelectableValue(const std::string& text, QWidget* parent, const char* name);
// The warning sign beside the wrapped text.
QHBoxLayout* WarningHeading(QWidget* parent, const QString& text);
// "Connect" (object name ConnectButton: accepts) and "Cancel" (CancelButton: rejects, the
// default).
QDialogButtonBox* ConnectOrCancel(QDialog* dialog);

}  // namespace kovra::desktop
