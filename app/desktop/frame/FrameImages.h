#pragma once
// The frame's image list: 23 small drawings kept as SVG in the program's resources, numbered as
// the toolbars, menus, site tree and queue refer to them. Qt makes the greyed form of a disabled
// button's image itself.

#include <QIcon>

namespace kovra::desktop {

enum FrameImage : int {
    kImageNewSite = 0,
    kImageConnect = 1,
    kImageDisconnect = 2,
    kImageDownload = 3,
    kImageUpload = 4,
    kImageExit = 5,
    kImageFolderClosed = 6,
    kImageFolderOpen = 7,
    kImageFolder = 8,
    kImageFolderUp = 9,
    kImageRefresh = 10,
    kImageEmpty = 11,
    kImageNewFolder = 12,
    kImageRename = 13,
    kImageDelete = 14,
    kImageProperties = 15,
    kImageQueued = 16,
    kImageDone = 17,
    kImageSite = 18,
    kImageArrowDown = 19,
    kImageArrowUp = 20,
    kImageLock = 21,
    kImageSkipped = 22,
};
inline constexpr int kFrameImageCount = 23;

// The image of that number; a null icon for a number outside the list.
QIcon FrameIcon(int number);

// The application's own icon.
QIcon ApplicationIcon();

}  // namespace kovra::desktop
