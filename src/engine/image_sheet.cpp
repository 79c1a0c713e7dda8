#include <SDL.h>
#include <SDL_image.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/display.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/worker.h"

namespace engine {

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

// A PNG as RGBA pixels, decoded row by row so that a worker being stopped gives up between rows.
// Every chunk's CRC is checked, the ancillary ones' too, and so is the zlib stream's own
// checksum; the chunks after the pixels are read to the end. A damaged or truncated file is
// refused rather than shown wrong. nullptr (after one line naming the file) when it cannot be
// decoded.
SDL_Surface* decodePng(const std::string& path) {
    auto fail = [&path](const char* why) -> SDL_Surface* {
        reportFailure(path, why);
        return nullptr;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return fail(std::strerror(errno));
    std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(0));
    if (!context) return fail("out of memory");
    spng_ihdr header{};
    int status = spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (status == 0) status = spng_set_png_file(context.get(), file.get());
    if (status == 0) status = spng_get_ihdr(context.get(), &header);
    if (status != 0) return fail(spng_strerror(status));
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(header.width),
                                       static_cast<int>(header.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return fail(SDL_GetError());
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    const size_t pitch = static_cast<size_t>(surface->pitch);
    status = spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8,
                               SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    spng_row_info row{};
    while (status == 0 && !Worker::stopRequested()) {
        status = spng_get_row_info(context.get(), &row);
        if (status == 0)
            status = spng_decode_row(context.get(), pixels + row.row_num * pitch,
                                     static_cast<size_t>(surface->w) * 4);
    }
    // The last pixel data's CRC, and the chunks up to the end, are read only when asked for.
    if (status == SPNG_EOI) status = spng_decode_chunks(context.get());
    if (status != 0 || Worker::stopRequested()) {
        SDL_FreeSurface(surface);
        return fail(status == 0 ? "stopped" : spng_strerror(status));
    }
    return surface;
}

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// A JPEG as RGBA pixels. A warning of the decoder (a truncated file, damaged data) refuses the
// picture: the decoder would otherwise fill what is missing with flat grey. nullptr (after one
// line naming the file) when it cannot be decoded.
SDL_Surface* decodeJpeg(const std::string& path) {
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
    auto fail = [&path, &handle](SDL_Surface* surface) -> SDL_Surface* {
        SDL_FreeSurface(surface);
        reportFailure(path, tjGetErrorStr2(handle.get()));
        return nullptr;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->data());
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, data->size(), &width, &height, &subsampling,
                            &colourSpace) != 0)
        return fail(nullptr);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        reportFailure(path, SDL_GetError());
        return nullptr;
    }
    if (tjDecompress2(handle.get(), bytes, data->size(),
                      static_cast<unsigned char*>(surface->pixels), width, surface->pitch, height,
                      TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
        return fail(surface);
    return surface;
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
SDL_Surface* decodeFile(const std::string& path) {
    const Format format = formatOf(path);
    if (format != Format::other) return format == Format::png ? decodePng(path) : decodeJpeg(path);
    // Other kinds (a downloaded profile picture may be a BMP) go to SDL_image.
    SDL_Surface* decoded = IMG_Load(path.c_str());
    if (!decoded) {
        log(LogLevel::error, "cannot load image ", path, ": ", IMG_GetError());
        return nullptr;
    }
    // Most pictures decode as RGBA already, tightly packed and blending: those are kept as they are
    // rather than copied into the same thing.
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(decoded, &blend);
    if (decoded->format->format == SDL_PIXELFORMAT_RGBA32 && decoded->pitch == decoded->w * 4 &&
        blend == SDL_BLENDMODE_BLEND && !SDL_HasColorKey(decoded) && !SDL_HasSurfaceRLE(decoded)) {
        return decoded;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) log(LogLevel::error, "cannot convert image ", path, ": ", SDL_GetError());
    return rgba;
}

}  // namespace

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& path, std::string name,
                                             std::vector<SheetFrame> frames) {
    auto sheet = fromSurface(decodeFile(path), std::move(name), std::move(frames));
    if (sheet) sheet->path_ = path;
    return sheet;
}

// Without frames the whole image is frame 1.
std::shared_ptr<ImageSheet> ImageSheet::fromSurface(SDL_Surface* surface, std::string name,
                                                    std::vector<SheetFrame> frames) {
    if (!surface) return nullptr;
    std::shared_ptr<ImageSheet> sheet(new ImageSheet);
    sheet->surface_ = surface;
    sheet->width_ = surface->w;
    sheet->height_ = surface->h;
    sheet->name_ = std::move(name);
    sheet->frames_ = std::move(frames);
    if (sheet->frames_.empty()) {
        SheetFrame whole;
        whole.width = surface->w;
        whole.height = surface->h;
        sheet->frames_.push_back(whole);
    }
    return sheet;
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

// A live texture always belongs to a live renderer: the renderer releases its sheets' textures
// before it is destroyed. So a texture made for another renderer can be freed safely here.
SDL_Texture* ImageSheet::texture(SDL_Renderer* renderer) {
    if (source_) return source_->texture(renderer);
    if (texture_ && textureOwner_ == renderer) return texture_;
    releaseTexture();
    if (!renderer) return nullptr;
    // A texture lost with its renderer (a new one, a headless resize) is made again from the
    // file: rare, and worth not keeping every picture twice.
    if (!surface_ && !path_.empty()) surface_ = decodeFile(path_);
    if (!surface_) return nullptr;
    if (surface_->w != width_ || surface_->h != height_) {  // the file changed under us
        log(LogLevel::error, "image ", path_, " changed size since it was loaded");
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        return nullptr;
    }
    texture_ = SDL_CreateTextureFromSurface(renderer, surface_);
    if (!texture_) {
        log(LogLevel::error, "cannot make a texture of ", name_, ": ", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    textureOwner_ = renderer;
    // Once uploaded nothing reads a file's pixels (drawing, screenshots and hit tests go through
    // the texture and the frames), so they go; pixels given in memory have no file to come back
    // from and stay.
    if (!path_.empty()) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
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
