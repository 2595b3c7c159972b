/*
 * Fills a combo box with the drive and folder entries for a shown path. Build gathers the user
 * folders, the mount table and the desktop's folders, hands them to DrivesBoxEntries, and adds one
 * item per entry with an icon, its FolderInfo as item data, its depth under kIndentRole and its
 * path as the tooltip. IndentDelegate reads that depth role back to shift each drop-down row
 * right. InfoAt and SelectEntryFor read the FolderInfo back from the items. Refilling and
 * reselecting run with signals blocked, so neither emits any signal.
 */
#include "local/DrivesBox.h"

#include <QDir>
#include <QFileIconProvider>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <algorithm>
#include <fstream>

namespace kovra::desktop {
namespace {

// Pixels per depth level: an entry of depth 2 starts 20 pixels to the right.
constexpr int kIndentPixels = 10;
// The mount table is read whole but bounded: a machine with absurdly many mounts lists the first.
constexpr std::size_t kMaxMountsText = 1 << 20;

// The drop-down list shows each entry's depth.
class IndentDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Moves the left edge of the item's rectangle right by the indent before the default painting,
    // so icon and text start that far in.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(Indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    // Widens the hint by the same indent, so a shifted caption is not cut off at the right.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += Indent(index);
        return size;
    }

  private:
    // A missing depth reads as 0 and a negative one is clamped to 0; depth 3 gives 30 pixels.
    static int Indent(const QModelIndex& index) {
        return std::max(0, index.data(DrivesBox::kIndentRole).toInt()) * kIndentPixels;
    }
};

// Empty when Qt cannot determine the location.
std::string Location(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdString();
}

// Reads at most kMaxMountsText bytes; gcount() trims the buffer to what was read, so a shorter
// file leaves no trailing NULs and an unreadable one gives empty text. When RealMounts finds
// nothing, a single mount with "/" in both fields stands in, so the box always has a mount.
std::vector<Mount> CurrentMounts() {
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    std::string text(kMaxMountsText, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::vector<Mount> mounts = RealMounts(text);
    if (mounts.empty()) {
        mounts.push_back({"/", "/"});
    }
    return mounts;
}

}  // namespace

// "/a//" becomes "/a", "//" and "/" become "/", and an empty path stays empty.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

DrivesBox::DrivesBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new IndentDelegate(this));
}

// The public folder is set only when ~/Public exists; otherwise it keeps its default.
UserFolders DrivesBox::CurrentUserFolders() {
    UserFolders folders;
    folders.desktop = Location(QStandardPaths::DesktopLocation);
    folders.documents = Location(QStandardPaths::DocumentsLocation);
    const QString publicFolder = QDir::home().filePath(QStringLiteral("Public"));
    if (QDir(publicFolder).exists()) {
        folders.publicFolder = publicFolder.toStdString();
    }
    return folders;
}

// Reads the folders anew on each call. Any number other than the three named ones gives an empty
// path.
std::string DrivesBox::SpecialFolderPath(int specialFolder) {
    const UserFolders folders = CurrentUserFolders();
    switch (specialFolder) {
        case kDesktop:
            return folders.desktop;
        case kDocuments:
            return folders.documents;
        case kPublic:
            return folders.publicFolder;
        default:
            return {};
    }
}

// An index without an item gives an invalid QVariant, so the result is a default FolderInfo.
FolderInfo DrivesBox::InfoAt(int index) const {
    return itemData(index).value<FolderInfo>();
}

void DrivesBox::Build(const std::string& path, int specialFolder) {
    const UserFolders folders = CurrentUserFolders();
    const std::vector<Mount> mounts = CurrentMounts();
    const std::vector<DrivesBoxEntry> entries =
        DrivesBoxEntries(path, specialFolder, folders, mounts, FoldersIn(folders.desktop));
    QFileIconProvider provider;
    const QIcon folderIcon = provider.icon(QFileIconProvider::Folder);
    // Blocks signals until Build returns, so clearing and refilling notify no one.
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    for (const DrivesBoxEntry& entry : entries) {
        QIcon icon = folderIcon;
        if (entry.info.specialFolder == kDesktop) {
            icon = provider.icon(QFileIconProvider::Desktop);
        } else if (entry.info.specialFolder == kComputer) {
            icon = provider.icon(QFileIconProvider::Computer);
        } else if (std::any_of(mounts.begin(), mounts.end(), [&](const Mount& mount) {
                       return mount.folder == entry.info.path;
                   })) {
            icon = provider.icon(QFileIconProvider::Drive);
        }
        // Taken before addItem, so it is the index of the item about to be added.
        const int index = count();
        addItem(icon, QString::fromStdString(entry.caption), QVariant::fromValue(entry.info));
        setItemData(index, entry.indent, kIndentRole);
        setItemData(index, QString::fromStdString(entry.info.path), Qt::ToolTipRole);
        // The first entry marked selected wins; later ones are ignored.
        if (entry.selected && selected < 0) {
            selected = index;
        }
    }
    // With no entry marked, -1 leaves the box without a current item.
    setCurrentIndex(selected);
}

void DrivesBox::SelectEntryFor(const std::string& folder, int specialFolder) {
    auto names = [&](int i) {
        const FolderInfo info = InfoAt(i);
        return specialFolder != kPlainPath
                   ? info.specialFolder == specialFolder
                   : info.specialFolder == kPlainPath && WithoutTrailingSlash(info.path) == folder;
    };
    // Keeps the current entry when it already names the folder, so an equal entry further down
    // does not take its place.
    if (currentIndex() >= 0 && names(currentIndex())) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (names(i)) {
            const QSignalBlocker quiet(this);
            setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace kovra::desktop
