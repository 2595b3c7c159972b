/*
 * Tests which folders a transfer request wrote into and which listings should be read again
 * because of them. FoldersWritten starts from the request's local folder for a download, or its
 * remote folder for an upload, and adds the path of each folder entry under the request.
 * RemoteListFollows and LocalListFollows then match a shown folder against that list. Their rules
 * differ: the remote one needs an exact folder, and the local one also accepts folders above.
 */
#include "WrittenFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra::desktop {
namespace {

// Host, port and user, as the RemoteFollow cases show by changing one at a time.
const ServerAccount kServer{"ftp.example.com", 2121, "tester"};

RequestPlace Place(bool upload) {
    RequestPlace place;
    place.upload = upload;
    place.server = kServer;
    place.localFolder = "/home/tester/Documents";
    place.remoteFolder = "/pub";
    return place;
}

// A request with a file, a folder "tree" holding "sub" and a file, and a second folder "more".
EntryId Tree(TransferQueue& queue, bool upload) {
    const EntryId request = queue.AddRequest(kServer.host, upload, nullptr);
    // Files are added too, but only folders appear in the written list.
    queue.AddFile(request, "top.bin", "", 10);
    const EntryId tree = queue.AddFolder(request, "tree", "");
    queue.AddFolder(tree, "sub", "");
    queue.AddFile(tree, "a.txt", "", 5);
    queue.AddFolder(request, "more", "");
    return request;
}

TEST(WrittenFolders, DownloadWroteIntoItsLocalFolderAndTheFoldersItMade) {
    TransferQueue queue;
    const EntryId request = Tree(queue, false);
    // For a download the base is the local folder, and each folder entry adds its path below it,
    // nested folders included.
    const WrittenFolders written = FoldersWritten(queue, request, Place(false));
    EXPECT_FALSE(written.upload);
    EXPECT_EQ(written.server, kServer);
    EXPECT_EQ(written.folders,
              (std::vector<std::string>{"/home/tester/Documents", "/home/tester/Documents/tree",
                                        "/home/tester/Documents/tree/sub",
                                        "/home/tester/Documents/more"}));
}

TEST(WrittenFolders, UploadWroteIntoItsRemoteFolderAndTheFoldersItMade) {
    TransferQueue queue;
    const EntryId request = Tree(queue, true);
    RequestPlace place = Place(true);
    EXPECT_EQ(FoldersWritten(queue, request, place).folders,
              (std::vector<std::string>{"/pub", "/pub/tree", "/pub/tree/sub", "/pub/more"}));
    // Joining under the root gives "/tree", not a doubled slash.
    place.remoteFolder = "/";
    EXPECT_EQ(FoldersWritten(queue, request, place).folders,
              (std::vector<std::string>{"/", "/tree", "/tree/sub", "/more"}));
}

TEST(WrittenFolders, RequestNoLongerQueuedWroteIntoItsOwnFolder) {
    TransferQueue queue;
    const EntryId request = Tree(queue, true);
    // Once the request is gone from the queue, only the base folder is known.
    queue.ClearAll();
    EXPECT_EQ(FoldersWritten(queue, request, Place(true)).folders,
              (std::vector<std::string>{"/pub"}));
}

struct RemoteCase {
    const char* name;
    bool upload;
    ServerAccount shownServer;
    const char* shownFolder;
    bool follows;
};

class RemoteFollow : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteFollow, ListsAgainOnlyWhatAnUploadToItsServerWroteInto) {
    const RemoteCase& c = GetParam();
    WrittenFolders written;
    written.upload = c.upload;
    written.server = kServer;
    // The last entry ends with a slash, and the TrailingSlashes case shows that both sides are
    // compared without it.
    written.folders = {"/pub", "/pub/tree", "/pub/tree/sub/"};
    EXPECT_EQ(RemoteListFollows(written, c.shownServer, c.shownFolder), c.follows);
}

// Only an upload to the same host, port and user counts, and only for a folder in the list
// exactly. The folder above, a folder beside and a name that merely starts the same do not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteFollow,
    ::testing::Values(
        RemoteCase{"SameFolder", true, kServer, "/pub", true},
        RemoteCase{"FolderItMade", true, kServer, "/pub/tree", true},
        RemoteCase{"TrailingSlashes", true, kServer, "/pub/tree/sub", true},
        RemoteCase{"ShownWithSlash", true, kServer, "/pub/", true},
        RemoteCase{"FolderAbove", true, kServer, "/", false},
        RemoteCase{"OtherFolderBelow", true, kServer, "/pub/other", false},
        RemoteCase{"SimilarName", true, kServer, "/pubs", false},
        RemoteCase{"NoFolderYet", true, kServer, "", false},
        RemoteCase{"OtherPort", true, {"ftp.example.com", 21, "tester"}, "/pub", false},
        RemoteCase{"OtherUser", true, {"ftp.example.com", 2121, "anonymous"}, "/pub", false},
        RemoteCase{"OtherHost", true, {"127.0.0.1", 2121, "tester"}, "/pub", false},
        RemoteCase{"Download", false, kServer, "/pub", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct LocalCase {
    const char* name;
    bool upload;
    const char* shownFolder;
    bool follows;
};

class LocalFollow : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalFollow, ReadsAgainWhenADownloadWroteIntoItOrBelowIt) {
    const LocalCase& c = GetParam();
    WrittenFolders written;
    written.upload = c.upload;
    written.server = kServer;
    // The first entry ends with a slash, and both SameFolder and ShownWithSlash still match it.
    written.folders = {"/home/tester/Documents/", "/home/tester/Documents/tree/sub"};
    EXPECT_EQ(LocalListFollows(written, c.shownFolder), c.follows);
}

// A shown folder at or above any written one counts, matched by whole path parts. So /home and /
// match, while /home/tester/Doc and /home/tester/Documents2 do not. An empty shown folder or an
// upload never matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalFollow,
    ::testing::Values(LocalCase{"SameFolder", false, "/home/tester/Documents", true},
                      LocalCase{"ShownWithSlash", false, "/home/tester/Documents/", true},
                      LocalCase{"FolderItMade", false, "/home/tester/Documents/tree/sub", true},
                      LocalCase{"FolderAboveOne", false, "/home/tester/Documents/tree", true},
                      LocalCase{"FarAbove", false, "/home", true},
                      LocalCase{"Root", false, "/", true},
                      LocalCase{"OtherFolderBelow", false, "/home/tester/Documents/other", false},
                      LocalCase{"SimilarName", false, "/home/tester/Doc", false},
                      LocalCase{"Sibling", false, "/home/tester/Documents2", false},
                      LocalCase{"NoFolder", false, "", false},
                      LocalCase{"Upload", true, "/home/tester/Documents", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra::desktop
