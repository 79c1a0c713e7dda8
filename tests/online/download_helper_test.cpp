/*
 * Checks how a picture address becomes a file name, how a picture is copied between folders, and
 * how a downloaded one takes the place of a row's placeholder. The first tests call free functions
 * on plain strings and on files in a temporary directory. The last two build a PictureFixture,
 * whose HTTP server answers on threads of its own while the test thread starts downloads. They
 * then run the app until no request is in flight, and only after that look at the row and at the
 * files on disk. The hit counter is atomic because the server's side writes it and the test reads
 * it.
 */
#include "online/download_helper.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "engine/crypto.h"
#include "engine/display.h"
#include "engine/files.h"
#include "online/facebook_peer.h"
#include "shell/headless_app.h"

namespace online {
namespace {

namespace fs = std::filesystem;
using online_test::runUntil;

// The expected names run from the last slash before the extension to the end of the extension, so
// "?x=1" and "#frag" fall away. Without a known extension there is no name at all, not an empty
// one.
TEST(DownloadHelper, PictureNamesInAddresses) {
    const struct {
        const char* url;
        std::optional<std::string> name;
    } cases[] = {
        {"http://host/pics/me.png?x=1", "me.png"},
        {"http://host/a.png/b.jpg", "b.jpg"},    // .jpg is looked for first
        {"http://host/x.jpg/y.jpg?z", "y.jpg"},  // its last occurrence
        {"me.jpeg", "me.jpeg"},                  // no "/": from the start
        {"http://host/pic.bmp#frag", "pic.bmp"},
        {"http://host/jpg/picture", std::nullopt},  // letters without the dot
        {"http://host/picture?type=large", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(getFileNameForUser(c.url), c.name) << c.url;
}

// A line feed is written as a CR LF pair. A carriage return is encoded by itself, so "\r\n" ends
// up with two %0D. Text outside ASCII is encoded byte by byte: the two UTF-8 bytes c3 a9 give
// %C3%A9.
TEST(DownloadHelper, UrlencodeKeepsLettersDigitsAndBlanksAsPlus) {
    EXPECT_EQ(urlencode(std::nullopt), std::nullopt);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b\n", "a+b%0D%0A"},   {"", ""},
        {"Az09", "Az09"},         {"a&b=c/d", "a%26b%3Dc%2Fd"},
        {"~-_.", "%7E%2D%5F%2E"}, {"\r\n", "%0D%0D%0A"},
        {"\xc3\xa9", "%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlencode(c.in), c.out) << c.in;
}

TEST(DownloadHelper, LocalNamesAreTheAddressOrAHashWhenThatIsUnsafe) {
    EXPECT_EQ(localPictureName("http://host.example/pics/me.png"), "httphost.examplepicsme.png");
    EXPECT_EQ(localPictureName("x"), "x");
    // Each address breaks a different rule once ":" and "/" are dropped: a question mark, a blank,
    // backslashes, a bare "..", nothing left at all, and 208 characters in the last one.
    for (std::string url :
         {std::string("http://host/me.png?type=large"), std::string("http://host/a b.png"),
          std::string("http://host/..\\..\\evil.png"), std::string("//.."), std::string("::"),
          std::string("http://host/") + std::string(200, 'a')}) {
        const std::string name = localPictureName(url);
        EXPECT_EQ(name, "img-" + engine::crypto::sha256Hex(url).substr(0, 32)) << url;
        // "img-" is 4 characters and the shortened hash 32, which makes 36 whatever the length of
        // the address.
        EXPECT_EQ(name.size(), 36u);
    }
    // Both addresses fall back to the hash because of the "?". They must still differ, or one
    // picture would be stored over the other.
    EXPECT_NE(localPictureName("http://a/1.png?x"), localPictureName("http://a/2.png?x"));
}

TEST(DownloadHelper, CopyFileResults) {
    test_util::TempDir dir;
    const fs::path from = dir.path() / "from", to = dir.path() / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    // The length 10 is given because the text starts with a zero byte: without it the string would
    // end there and be empty. The temporary stream closes at the end of the statement, so the
    // bytes are on disk before the copies below.
    std::ofstream(from / "pic.png", std::ios::binary) << std::string("\0PNG bytes", 10);
    std::ofstream(to / "old.png", std::ios::binary) << "old";

    EXPECT_EQ(copyFile("missing.png", from, "x.png", to, true), std::nullopt);
    EXPECT_FALSE(fs::exists(to / "x.png"));
    // The last argument decides about an existing target: false keeps it, true replaces it. With
    // no target in the way, false copies as well.
    EXPECT_EQ(copyFile("pic.png", from, "old.png", to, false), CopyResult::kept);
    EXPECT_EQ(engine::Files::read(to / "old.png"), "old");
    EXPECT_EQ(copyFile("pic.png", from, "old.png", to, true), CopyResult::copied);
    EXPECT_EQ(engine::Files::read(to / "old.png"), std::string("\0PNG bytes", 10));
    EXPECT_EQ(copyFile("pic.png", from, "new.png", to, false), CopyResult::copied);
    EXPECT_TRUE(fileExists("new.png", to));
    EXPECT_FALSE(fileExists("none.png", to));

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(copyFile("pic.png", from, "no-such-folder/x.png", to, true), CopyResult::failed);
    fs::create_directories(from / "folder.png");  // opens, but cannot be read
    EXPECT_EQ(copyFile("folder.png", from, "y.png", to, true), CopyResult::failed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "writeFileName open error!\nread error!\n");
}

// A picture server and a row of the high-score list with its placeholder.
struct PictureFixture {
    PictureFixture() {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(surface, nullptr, 0xff3366ff);
        const fs::path file = h.dir.path() / "pic.png";
        IMG_SavePNG(surface, file.c_str());
        SDL_FreeSurface(surface);
        png = *engine::Files::read(file);
        // The server closes each connection after one answer, so no idle connection stays open
        // between downloads.
        server.set_keep_alive_max_count(1);
        server.Get(R"(/pics/(.+))", [this](const httplib::Request& q, httplib::Response& s) {
            // Counted before the answer is chosen, so refused and oversized pictures are hits too.
            ++hits;
            if (q.matches[1] == "huge.png") {
                // One byte over the limit, the smallest body that must be refused.
                s.set_content(std::string(DownloadHelper::kMaxPictureBytes + 1, 'x'), "image/png");
            } else if (q.matches[1] == "missing.png") {
                s.status = 404;
            } else {
                s.set_content(png, "image/png");
            }
        });
        // Binding before the thread starts makes the port known, so url() works at once. The loop
        // below holds the constructor until the server runs, so neither a request nor stop() can
        // come too early.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        // The placeholder is child 0 and the label child 1; a test later checks that the new
        // picture takes index 0.
        row = h.app->stage().root().newGroup();
        auto* placeholder = row->newGroup();
        placeholder->setName("groupImage");
        placeholder->setPosition(40, 12);
        row->newGroup()->setName("label");
    }
    // The helper goes first, while the app it was built from still exists. stop() makes
    // listen_after_bind return so that join() can end; destroying a thread that was not joined
    // would terminate the program.
    ~PictureFixture() {
        helper.reset();
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Searches by name on each call, so comparing the result with a pointer taken earlier tells
    // whether the placeholder was replaced.
    engine::DisplayObject* groupImage() const {
        for (int i = 0; i < row->numChildren(); ++i)
            if (row->child(i)->name() == "groupImage") return row->child(i);
        return nullptr;
    }
    bool settle() {
        return runUntil(*h.app, [this] { return h.app->http().inFlight() == 0; });
    }

    // Must stay ahead of helper: members are built in the order of declaration, and helper's
    // initialiser uses h.app.
    shell_test::HeadlessApp h;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string png;
    std::atomic<int> hits{0};
    engine::Group* row = nullptr;
    std::unique_ptr<DownloadHelper> helper = std::make_unique<DownloadHelper>(*h.app);
};

TEST(DownloadHelper, APictureReplacesTheRowsPlaceholderAndFadesIn) {
    PictureFixture f;
    engine::DisplayObject* placeholder = f.groupImage();
    const std::string url = f.url("/pics/me.png");
    // The result is kept for the whole test. The next test shows that dropping it still saves the
    // file but leaves the row as it was.
    auto wanted = f.helper->getPhotoProfile(url, f.row);
    EXPECT_EQ(f.groupImage(), placeholder) << "the placeholder stays while it downloads";
    ASSERT_TRUE(f.settle());

    // The new group must have taken over the name "groupImage", or this lookup would find nothing.
    auto* group = dynamic_cast<engine::Group*>(f.groupImage());
    ASSERT_TRUE(group);
    EXPECT_NE(group, placeholder);
    EXPECT_EQ(f.row->indexOf(group), 0) << "in the placeholder's place, under the label";
    EXPECT_EQ(group->x(), 40);
    EXPECT_EQ(group->y(), 12);
    ASSERT_EQ(group->numChildren(), 1);
    auto* picture = dynamic_cast<engine::Image*>(group->child(0));
    ASSERT_TRUE(picture);
    // The size on screen is fixed: the served picture is 4 by 4.
    EXPECT_EQ(picture->width(), 80);
    EXPECT_EQ(picture->height(), 80);
    EXPECT_LT(picture->alpha(), 1);
    f.h.runUntil(f.h.app->nowMs() + 600);
    EXPECT_EQ(picture->alpha(), 1);

    const std::string name = localPictureName(url);
    EXPECT_EQ(engine::Files::read(f.h.app->files().temporaryDir() / name), f.png);
    EXPECT_EQ(engine::Files::read(f.h.app->files().documentsDir() / "TmpImages" / name), f.png);
}

TEST(DownloadHelper, FailedRefusedOrUnwantedDownloadsLeaveThePlaceholder) {
    PictureFixture f;
    engine::DisplayObject* placeholder = f.groupImage();
    // A path in the picture's name stays inside the folders.
    const std::string sneaky = f.url("/pics/..%2F..%2Fescape.png");
    // These results are held to the end, so the placeholder stays because of the answer or the
    // address, not because a result was dropped.
    auto a = f.helper->getPhotoProfile(f.url("/pics/missing.png"), f.row);
    auto b = f.helper->getPhotoProfile(f.url("/pics/huge.png"), f.row);
    auto c = f.helper->getPhotoProfile("file:///etc/passwd", f.row);
    auto d = f.helper->getPhotoProfile("ftp://127.0.0.1/pics/me.png", f.row);
    { auto dropped = f.helper->getPhotoProfile(f.url("/pics/dropped.png"), f.row); }
    // Without a row there is nothing to replace, yet the picture is still fetched and stored.
    auto e = f.helper->getPhotoProfile(sneaky, nullptr);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.groupImage(), placeholder);
    // The four are missing, huge, dropped and the one with a path in its name.
    EXPECT_EQ(f.hits, 4) << "only http and https addresses are fetched";

    const fs::path pictures = f.h.app->files().documentsDir() / "TmpImages";
    EXPECT_TRUE(fs::exists(pictures / localPictureName(f.url("/pics/dropped.png"))));
    EXPECT_TRUE(fs::exists(pictures / localPictureName(sneaky)));
    EXPECT_FALSE(fs::exists(pictures / localPictureName(f.url("/pics/huge.png"))));
    EXPECT_FALSE(fs::exists(f.h.dir.path() / "escape.png"));
    // Walks the whole temporary directory, so a partly written file left by any of these downloads
    // would be found.
    for (const auto& entry : fs::recursive_directory_iterator(f.h.dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
            << entry.path();
    }
}

}  // namespace
}  // namespace online
