#pragma once
// The FTP encryption choice as the quick-connect bar and the Site Properties dialog offer it: the
// entries in the order of Encryption, shortened with "..." when the box is squeezed (its list still
// shows them whole). Under SFTP the choice has no say: the box is then turned off and says that
// SSH encrypts, rather than show a greyed FTP choice such as "Plain FTP (insecure)" beside SFTP.
// The FTP choice is kept for a switch back.

#include <QComboBox>

#include "core/ConnectionSettings.h"

namespace kovra::desktop {

inline constexpr char kSshEncryptionText[] = "Encrypted by SSH";

class EncryptionBox : public QComboBox {
  public:
    explicit EncryptionBox(QWidget* parent);

    Encryption Chosen() const { return static_cast<Encryption>(currentIndex()); }
    void Choose(Encryption encryption) { setCurrentIndex(static_cast<int>(encryption)); }
    // On for FTP; off, saying kSshEncryptionText, for SFTP.
    void FollowProtocol(Protocol protocol);
    // The text the box shows.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool ssh_ = false;
};

}  // namespace kovra::desktop
