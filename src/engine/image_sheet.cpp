#include <SDL.h>
#include <SDL_image.h>
#include <spng.h>
#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>

#include "engine/display.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/worker.h"

namespace engine {

// A file's decoded pixels, RGBA and tightly packed, in memory mapped for them alone rather than
// taken from the heap, so that an upload can give them back to the system page by page as the
// texture fills.
class DecodedPixels {
  public:
    // nullptr when there is no memory for them.
    static std::unique_ptr<DecodedPixels> make(uint32_t width, uint32_t height) {
        if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return nullptr;
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        const size_t length = (bytes + page - 1) / page * page;
        void* base =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        std::unique_ptr<DecodedPixels> pixels(new DecodedPixels(base, length, page));
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        pixels->surface_ =
            SDL_CreateRGBSurfaceWithFormatFrom(base, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
        return pixels->surface_ ? std::move(pixels) : nullptr;
    }
    ~DecodedPixels() {
        SDL_FreeSurface(surface_);  // leaves the pixels, which are ours
        if (released_ < length_) ::munmap(base_ + released_, length_ - released_);
    }
    DecodedPixels(const DecodedPixels&) = delete;
    DecodedPixels& operator=(const DecodedPixels&) = delete;

    SDL_Surface* surface() const { return surface_; }
    unsigned char* row(int y) const { return base_ + static_cast<size_t>(y) * surface_->pitch; }
    // Gives back the whole pages before byte `end`: nothing there is read again.
    void releaseBefore(size_t end) {
        const size_t upTo = std::min(end / page_ * page_, length_);
        if (upTo <= released_) return;
        ::munmap(base_ + released_, upTo - released_);
        released_ = upTo;
    }

  private:
    DecodedPixels(void* base, size_t length, size_t page)
        : base_(static_cast<unsigned char*>(base)), length_(length), page_(page) {}
    unsigned char* base_;
    size_t length_, page_, released_ = 0;
    SDL_Surface* surface_ = nullptr;
};

namespace {

int bigEndian(const unsigned char* bytes, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// A PNG's header chunk comes first: the signature, then IHDR with the width and the height.
std::optional<std::pair<int, int>> pngSize(std::istream& in) {
    unsigned char head[24];
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {};
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return {};
    return std::pair{bigEndian(head + 16, 4), bigEndian(head + 20, 4)};
}

// A JPEG gives its size in the first start-of-frame segment, after any others.
std::optional<std::pair<int, int>> jpegSize(std::istream& in) {
    unsigned char bytes[2];
    if (!in.read(reinterpret_cast<char*>(bytes), 2) || bytes[0] != 0xff || bytes[1] != 0xd8)
        return {};
    while (in.read(reinterpret_cast<char*>(bytes), 2)) {
        if (bytes[0] != 0xff) return {};
        const int marker = bytes[1];
        if (marker == 0xff) {  // fill byte
            in.seekg(-1, std::ios::cur);
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        unsigned char segment[7];
        if (!in.read(reinterpret_cast<char*>(segment), 2)) return {};
        const int length = bigEndian(segment, 2);
        if (length < 2) return {};
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame) {
            if (length < 7 || !in.read(reinterpret_cast<char*>(segment + 2), 5)) return {};
            return std::pair{bigEndian(segment + 5, 2), bigEndian(segment + 3, 2)};
        }
        in.seekg(length - 2, std::ios::cur);
    }
    return {};
}

enum class Format { png, jpeg, other };

Format formatOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (pngSize(in)) return Format::png;
    in.clear();
    in.seekg(0);
    unsigned char start[2] = {};
    in.read(reinterpret_cast<char*>(start), 2);
    return in && start[0] == 0xff && start[1] == 0xd8 ? Format::jpeg : Format::other;
}

void reportFailure(const std::string& path, const char* why) {
    // Quietly when the worker is being stopped: nobody waits for the picture any more.
    if (!Worker::stopRequested()) log(LogLevel::error, "cannot load image ", path, ": ", why);
}

struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// A PNG as RGBA rows, read a band at a time, giving up between rows when a worker is being
// stopped. Every chunk's CRC is checked, the ancillary ones' too, and so is the zlib stream's own
// checksum; the chunks after the pixels are read to the end with the last row. A damaged or
// truncated file is refused rather than shown wrong.
class PngRows {
  public:
    static constexpr int kStopped = -1;  // a status: the worker is being stopped

    // nullptr, after one line naming the file unless `quiet`, when it cannot be read.
    static std::unique_ptr<PngRows> open(const std::string& path, bool quiet = false) {
        std::unique_ptr<PngRows> png(new PngRows(path, quiet));
        if (!png->file_) return png->fail(std::strerror(errno));
        if (!png->context_) return png->fail("out of memory");
        spng_ctx* context = png->context_.get();
        int status = spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
        if (status == 0) status = spng_set_png_file(context, png->file_.get());
        if (status == 0) status = spng_get_ihdr(context, &png->header_);
        if (status == 0)
            status = spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8,
                                       SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
        if (status != 0) return png->fail(spng_strerror(status));
        if (png->header_.width > INT_MAX / 4 || png->header_.height > INT_MAX)
            return png->fail("too large");
        return png;
    }

    int width() const { return static_cast<int>(header_.width); }
    int height() const { return static_cast<int>(header_.height); }
    int nextRow() const { return std::min(next_, height()); }
    // Whether its rows come in order, top to bottom (an interlaced picture's do not).
    bool inOrder() const { return header_.interlace_method == 0; }

    // The next `count` rows of a picture whose rows come in order into `out`, `pitch` bytes apart;
    // the file's end is checked with the last. 0, kStopped or a decoder's status.
    int read(unsigned char* out, size_t pitch, int count) {
        for (int i = 0; i < count; ++i) {
            const int status = readRow(out + static_cast<size_t>(i) * pitch, nullptr);
            if (status != 0) return status;
        }
        return 0;
    }
    // Every row, in whatever order the file gives them, into the picture at `pixels`.
    int readAll(unsigned char* pixels, size_t pitch) {
        while (next_ < kAllRead) {
            const int status = readRow(pixels, &pitch);
            if (status != 0) return status;
        }
        return 0;
    }
    // One line naming the file, unless the worker is being stopped.
    void report(int status) const {
        reportFailure(path_, status == kStopped ? "stopped" : spng_strerror(status));
    }

  private:
    PngRows(const std::string& path, bool quiet)
        : path_(path),
          quiet_(quiet),
          file_(std::fopen(path.c_str(), "rb"), std::fclose),
          context_(spng_ctx_new(0)) {}
    static constexpr int kAllRead = INT_MAX;
    // One row (of one pass, for an interlaced picture): at `out`, or at its own place in the
    // picture at `out` when a pitch is given.
    int readRow(unsigned char* out, const size_t* pitch) {
        if (Worker::stopRequested()) return kStopped;
        spng_row_info row{};
        int status = spng_get_row_info(context_.get(), &row);
        if (status == 0) {
            unsigned char* to = pitch ? out + static_cast<size_t>(row.row_num) * *pitch : out;
            status = spng_decode_row(context_.get(), to, static_cast<size_t>(width()) * 4);
        }
        ++next_;
        // The last row's pixels are in; its CRC, and the chunks to the end, are read when asked.
        if (status == SPNG_EOI) {
            next_ = kAllRead;
            status = spng_decode_chunks(context_.get());
        }
        return status;
    }
    std::unique_ptr<PngRows> fail(const char* why) const {
        if (!quiet_) reportFailure(path_, why);
        return nullptr;
    }
    std::string path_;
    bool quiet_;
    std::unique_ptr<FILE, int (*)(FILE*)> file_;
    std::unique_ptr<spng_ctx, SpngFree> context_;
    spng_ihdr header_{};
    int next_ = 0;
};

// A PNG's pixels whole. nullptr (after one line naming the file) when it cannot be decoded.
std::unique_ptr<DecodedPixels> decodePng(const std::string& path) {
    auto png = PngRows::open(path);
    if (!png) return nullptr;
    auto pixels = DecodedPixels::make(static_cast<uint32_t>(png->width()),
                                      static_cast<uint32_t>(png->height()));
    if (!pixels) {
        reportFailure(path, "no memory for its pixels");
        return nullptr;
    }
    const int status = png->readAll(pixels->row(0), static_cast<size_t>(pixels->surface()->pitch));
    if (status != 0) {
        png->report(status);
        return nullptr;
    }
    return pixels;
}

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// A JPEG as RGBA pixels. A warning of the decoder (a truncated file, damaged data) refuses the
// picture: the decoder would otherwise fill what is missing with flat grey. nullptr (after one
// line naming the file) when it cannot be decoded.
std::unique_ptr<DecodedPixels> decodeJpeg(const std::string& path) {
    constexpr size_t kLargestJpeg = 64 << 20;
    std::string why;
    auto data = Files::read(path, kLargestJpeg, &why);
    if (!data) {
        reportFailure(path, why.c_str());
        return nullptr;
    }
    std::unique_ptr<void, TurboJpegFree> handle(tjInitDecompress());
    if (!handle) {
        reportFailure(path, tjGetErrorStr2(nullptr));
        return nullptr;
    }
    auto fail = [&path, &handle]() -> std::unique_ptr<DecodedPixels> {
        reportFailure(path, tjGetErrorStr2(handle.get()));
        return nullptr;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->data());
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, data->size(), &width, &height, &subsampling,
                            &colourSpace) != 0 ||
        width <= 0 || height <= 0)
        return fail();
    auto pixels = DecodedPixels::make(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!pixels) {
        reportFailure(path, "no memory for its pixels");
        return nullptr;
    }
    if (tjDecompress2(handle.get(), bytes, data->size(), pixels->row(0), width,
                      pixels->surface()->pitch, height, TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
        return fail();
    return pixels;
}

}  // namespace

std::optional<std::pair<int, int>> ImageSheet::readSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    auto size = pngSize(in);
    if (!size) {
        in.clear();
        in.seekg(0);
        size = jpegSize(in);
    }
    if (!size || size->first <= 0 || size->second <= 0) return {};
    return size;
}

namespace {

// The file's pixels as RGBA, or nullptr after one line on stderr.
std::unique_ptr<DecodedPixels> decodeFile(const std::string& path) {
    const Format format = formatOf(path);
    if (format != Format::other) return format == Format::png ? decodePng(path) : decodeJpeg(path);
    // Other kinds (a downloaded profile picture may be a BMP) go to SDL_image; they are small.
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> decoded(IMG_Load(path.c_str()),
                                                                 SDL_FreeSurface);
    if (!decoded) {
        log(LogLevel::error, "cannot load image ", path, ": ", IMG_GetError());
        return nullptr;
    }
    auto pixels =
        DecodedPixels::make(static_cast<uint32_t>(decoded->w), static_cast<uint32_t>(decoded->h));
    // A colour key becomes transparency on the way.
    if (!pixels || SDL_SetSurfaceBlendMode(decoded.get(), SDL_BLENDMODE_NONE) != 0 ||
        SDL_BlitSurface(decoded.get(), nullptr, pixels->surface(), nullptr) != 0) {
        log(LogLevel::error, "cannot convert image ", path, ": ", SDL_GetError());
        return nullptr;
    }
    return pixels;
}

// A file's pixels up into a new texture a band of rows at a time, each band's pages given back
// once it is up: the picture and its texture are never both whole. nullptr when it cannot be made.
SDL_Texture* uploadInBands(SDL_Renderer* renderer, DecodedPixels& pixels) {
    constexpr int kBandBytes = 256 << 10;
    const SDL_Surface& surface = *pixels.surface();
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_STATIC, surface.w, surface.h);
    if (!texture) return nullptr;
    const int bandRows = std::max(1, kBandBytes / surface.pitch);
    for (int y = 0; y < surface.h; y += bandRows) {
        const SDL_Rect band{0, y, surface.w, std::min(bandRows, surface.h - y)};
        if (SDL_UpdateTexture(texture, &band, pixels.row(y), surface.pitch) != 0) {
            SDL_DestroyTexture(texture);
            return nullptr;
        }
        pixels.releaseBefore(static_cast<size_t>(band.y + band.h) * surface.pitch);
    }
    return texture;
}

}  // namespace

// Without frames the whole image is frame 1.
std::shared_ptr<ImageSheet> ImageSheet::make(std::string name, std::vector<SheetFrame> frames,
                                             int width, int height) {
    std::shared_ptr<ImageSheet> sheet(new ImageSheet);
    sheet->width_ = width;
    sheet->height_ = height;
    sheet->name_ = std::move(name);
    sheet->frames_ = std::move(frames);
    if (sheet->frames_.empty()) {
        SheetFrame whole;
        whole.width = width;
        whole.height = height;
        sheet->frames_.push_back(whole);
    }
    return sheet;
}

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& path, std::string name,
                                             std::vector<SheetFrame> frames) {
    auto pixels = decodeFile(path);
    if (!pixels) return nullptr;
    auto sheet =
        make(std::move(name), std::move(frames), pixels->surface()->w, pixels->surface()->h);
    sheet->decoded_ = std::move(pixels);
    sheet->path_ = path;
    return sheet;
}

std::shared_ptr<ImageSheet> ImageSheet::fromSurface(SDL_Surface* surface, std::string name,
                                                    std::vector<SheetFrame> frames) {
    if (!surface) return nullptr;
    auto sheet = make(std::move(name), std::move(frames), surface->w, surface->h);
    sheet->surface_ = surface;
    return sheet;
}

// A streamed picture's state on the event thread. Two bands are under way at a time, each in a
// buffer of its own: while the event thread puts one into the texture the worker decodes the
// next. What the jobs touch is shared with them, so that a job may outlive the sheet.
struct ImageSheet::Stream {
    static constexpr int kBandBytes = 512 << 10;
    struct Decoding {
        std::mutex mutex;  // one job at a time reads the file
        std::unique_ptr<PngRows> png;
        std::array<std::vector<unsigned char>, 2> buffers;
    };
    // Rows decoded by a job: its first, how many, and the decoder's status (no rows: dropped).
    struct Band {
        int first = 0, count = 0, status = 0;
    };
    struct Job {
        std::shared_future<Band> band;
        int buffer = 0;
    };

    // Without a worker the bands are decoded on the event thread as they are asked for.
    Stream(std::unique_ptr<PngRows> png, Worker* worker)
        : decoding(std::make_shared<Decoding>()), worker(worker) {
        pitch = static_cast<size_t>(png->width()) * 4;
        height = png->height();
        bandRows = std::max(1, static_cast<int>(kBandBytes / pitch));
        for (auto& buffer : decoding->buffers) buffer.resize(pitch * bandRows);
        decoding->png = std::move(png);
        ask();
    }

    // Both buffers at work while rows are left; the first bands wait their turn among the
    // worker's jobs, the others go next.
    void ask() {
        while (jobs.size() < decoding->buffers.size() && requested < height) {
            const int buffer = jobs.empty() ? 0 : 1 - jobs.front().buffer;
            auto job = [decoding = decoding, buffer, rows = bandRows, pitch = pitch] {
                std::lock_guard lock(decoding->mutex);
                PngRows& png = *decoding->png;
                Band band{png.nextRow(), 0, 0};
                band.count = std::min(rows, png.height() - band.first);
                band.status = png.read(decoding->buffers[buffer].data(), pitch, band.count);
                return band;
            };
            std::shared_future<Band> band;
            if (worker) {
                band = worker->post<Band>(std::move(job), uploaded > 0);
            } else {
                std::promise<Band> now;
                now.set_value(job());
                band = now.get_future().share();
            }
            jobs.push_back({std::move(band), buffer});
            requested += bandRows;
        }
    }

    std::shared_ptr<Decoding> decoding;
    Worker* worker;
    size_t pitch = 0;
    int height = 0, bandRows = 1, requested = 0, uploaded = 0;
    std::deque<Job> jobs;  // in the order they were posted
};

ImageSheet::ImageSheet() = default;

std::shared_ptr<ImageSheet> ImageSheet::streamed(const std::string& path, std::string name,
                                                 std::vector<SheetFrame> frames, Worker& worker) {
    // Streaming pays where a picture is big; a small one is decoded whole.
    constexpr size_t kSmallestStreamed = 4 << 20;
    if (formatOf(path) != Format::png) return nullptr;
    auto png = PngRows::open(path, true);
    if (!png || !png->inOrder() ||
        static_cast<size_t>(png->width()) * png->height() * 4 < kSmallestStreamed)
        return nullptr;
    auto sheet = make(std::move(name), std::move(frames), png->width(), png->height());
    sheet->path_ = path;
    sheet->stream_ = std::make_unique<Stream>(std::move(png), &worker);
    return sheet;
}

bool ImageSheet::advance(SDL_Renderer* renderer, bool finish) {
    if (source_) return source_->advance(renderer, finish);
    if (!stream_ || !renderer) return true;
    Stream& stream = *stream_;
    if (!texture_ || textureOwner_ != renderer) {
        releaseTexture();
        // The bands put into a texture now gone: the picture is made anew when it is drawn.
        if (stream.uploaded > 0) {
            stream_.reset();
            return true;
        }
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     width_, height_);
        if (!texture_) return failStream(SDL_GetError());
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        textureOwner_ = renderer;
    }
    while (!stream.jobs.empty()) {
        const Stream::Job job = stream.jobs.front();
        if (!finish && job.band.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        const Stream::Band band = job.band.get();
        stream.jobs.pop_front();
        if (band.status != 0 || band.count == 0) {
            if (band.status == 0) return failStream("its decoding was dropped");
            stream.decoding->png->report(band.status);
            return failStream(nullptr);
        }
        const SDL_Rect rows{0, band.first, width_, band.count};
        if (SDL_UpdateTexture(texture_, &rows, stream.decoding->buffers[job.buffer].data(),
                              static_cast<int>(stream.pitch)) != 0)
            return failStream(SDL_GetError());
        stream.uploaded += band.count;
        stream.ask();
    }
    stream_.reset();
    return true;
}

// Nothing is shown of a picture that broke half way.
bool ImageSheet::failStream(const char* why) {
    if (why) log(LogLevel::error, "cannot make a texture of ", name_, ": ", why);
    stream_.reset();
    releaseTexture();
    broken_ = true;
    return true;
}

std::shared_ptr<ImageSheet> ImageSheet::sharing(const std::shared_ptr<ImageSheet>& source,
                                                std::string name, std::vector<SheetFrame> frames) {
    if (!source) return nullptr;
    std::shared_ptr<ImageSheet> sheet(new ImageSheet);
    sheet->source_ = source->source_ ? source->source_ : source;
    sheet->name_ = std::move(name);
    sheet->frames_ = std::move(frames);
    if (sheet->frames_.empty()) sheet->frames_ = source->frames_;
    return sheet;
}

// A sharing sheet has neither texture nor surface of its own.
ImageSheet::~ImageSheet() {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_FreeSurface(surface_);
}

int ImageSheet::imageWidth() const {
    return holder().width_;
}
int ImageSheet::imageHeight() const {
    return holder().height_;
}

SDL_Surface* ImageSheet::surface() const {
    const ImageSheet& h = holder();
    return h.surface_ ? h.surface_ : h.decoded_ ? h.decoded_->surface() : nullptr;
}

// A live texture always belongs to a live renderer: the renderer releases its sheets' textures
// before it is destroyed. So a texture made for another renderer can be freed safely here.
SDL_Texture* ImageSheet::texture(SDL_Renderer* renderer) {
    if (source_) return source_->texture(renderer);
    if (stream_) advance(renderer, true);
    if (texture_ && textureOwner_ == renderer) return texture_;
    releaseTexture();
    if (!renderer || broken_) return nullptr;
    if (surface_) {
        texture_ = SDL_CreateTextureFromSurface(renderer, surface_);
    } else if (!path_.empty()) {
        // A texture lost with its renderer (a new one, a headless resize) is made again from the
        // file: rare, and worth not keeping every picture twice. Once up, nothing reads a file's
        // pixels (drawing, screenshots and hit tests go through the texture and the frames).
        auto sameSize = [this](int w, int h) {
            if (w == width_ && h == height_) return true;
            log(LogLevel::error, "image ", path_, " changed size since it was loaded");
            return false;
        };
        if (!decoded_ && formatOf(path_) == Format::png) {
            auto png = PngRows::open(path_);
            if (!png || !sameSize(png->width(), png->height())) return nullptr;
            if (png->inOrder()) {
                stream_ = std::make_unique<Stream>(std::move(png), nullptr);
                advance(renderer, true);
                return texture_ && textureOwner_ == renderer ? texture_ : nullptr;
            }
        }
        if (!decoded_) decoded_ = decodeFile(path_);
        if (!decoded_ || !sameSize(decoded_->surface()->w, decoded_->surface()->h)) {
            decoded_.reset();
            return nullptr;
        }
        texture_ = uploadInBands(renderer, *decoded_);
        decoded_.reset();  // given back in part already, whether or not it went up
    }
    if (!texture_) {
        log(LogLevel::error, "cannot make a texture of ", name_, ": ", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    textureOwner_ = renderer;
    return texture_;
}

size_t ImageSheet::textureBytes() const {
    const ImageSheet& h = holder();
    return h.texture_ ? static_cast<size_t>(h.width_) * h.height_ * 4 : 0;
}

void ImageSheet::releaseTexture() {
    if (source_) {
        source_->releaseTexture();
        return;
    }
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    textureOwner_ = nullptr;
}

}  // namespace engine
