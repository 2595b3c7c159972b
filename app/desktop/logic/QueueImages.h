#pragma once
// The pictures of the queue view: which image each entry shows for its state, kind and direction.

#include "transfer/QueueRecords.h"

// Indexes into the frame's image list, apart from its other names so that both can be used in one
// file.
namespace kovra::desktop::queue_images {

// Image indexes of the queue view.
enum QueueImage : int {
    kImageNone = -1,
    kImageFailed = 5,        // red cross
    kImageRequest = 6,       // closed folder
    kImageFolder = 7,        // open folder
    kImageWaiting = 16,      // clock
    kImageDone = 17,         // green tick
    kImageDownloading = 19,  // arrow down
    kImageUploading = 20,    // arrow up
    kImageSkipped = 22,      // skip mark: nothing moved, the overwrite question said no
};

// The pictures of an entry: the state image and the normal image of the name column, and the
// picture of the direction column.
struct EntryImages {
    int state = kImageWaiting;
    int normal = kImageNone;
    int direction = kImageDownloading;
};

// The one place where states become pictures. A request shows its arrow while it runs and keeps
// it when stopped; the folders and the file a stop interrupted get the tick, as finished ones do.
constexpr EntryImages ImagesOf(EntryState state, QueueEntryKind kind, bool upload) {
    const int arrow = upload ? kImageUploading : kImageDownloading;
    const bool request = kind == QueueEntryKind::kRequest;
    EntryImages images;
    images.direction = arrow;
    images.normal = request                           ? kImageRequest
                    : kind == QueueEntryKind::kFolder ? kImageFolder
                                                      : kImageNone;
    switch (state) {
        case EntryState::kWaiting:
        case EntryState::kConnecting:
        case EntryState::kNotConnected:
        case EntryState::kRetrying:     // waits for its next attempt
        case EntryState::kInterrupted:  // waits to be resumed
            images.state = kImageWaiting;
            break;
        case EntryState::kRunning:
            images.state = request ? arrow : kImageWaiting;
            break;
        case EntryState::kDone:
            images.state = kImageDone;
            break;
        case EntryState::kSkipped:
            images.state = kImageSkipped;
            break;
        case EntryState::kFailed:
            images.state = kImageFailed;
            break;
        case EntryState::kStopped:
            images.state = request ? arrow : kImageDone;
            break;
    }
    return images;
}

inline EntryImages ImagesOf(const QueueEntry& entry) {
    return ImagesOf(entry.state, entry.Kind(), entry.isUpload);
}

}  // namespace kovra::desktop::queue_images
