#include "MediaFixtures.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kx::test {
namespace {

std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fpsString(const ClipSpec& s)
{
    return std::to_string(s.fpsNum) + "/" + std::to_string(s.fpsDen);
}

std::string videoPixelFormat(const ClipSpec& s)
{
    if (!s.pixelFormat.empty())
        return s.pixelFormat;
    if (s.videoCodec == "prores_ks")
        return s.alpha ? "yuva444p10le" : "yuv422p10le";
    if (s.videoCodec == "png")
        return s.alpha ? "rgba" : "rgb24";
    if (s.videoCodec == "mjpeg")
        return "yuvj420p";
    if (s.alpha)
        return "yuva420p";
    return s.tenBit ? "yuv420p10le" : "yuv420p";
}

} // namespace

std::string ClipSpec::recipe() const
{
    std::ostringstream r;
    r << width << 'x' << height << '@' << fpsString(*this) << '/' << durationSec << "|v" << video << ':' << videoCodec
      << ':' << pixelFormat << ":a" << alpha << ":t" << tenBit << ":r" << rotation << ":g" << gop
      << ":src=" << videoSource << "|a" << audio << ':' << audioCodec << ':' << sampleRate << ':' << channels << ':'
      << toneHz << '|' << container;
    for (const auto& a : extraArgs)
        r << '|' << a;
    return r.str();
}

std::vector<std::string> ffmpegArguments(const ClipSpec& s, const std::filesystem::path& out)
{
    std::vector<std::string> a { KX_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    const std::string dur = std::to_string(s.durationSec);
    if (s.video) {
        std::string src = s.videoSource + "=size=" + std::to_string(s.width) + "x" + std::to_string(s.height)
            + ":rate=" + fpsString(s) + ":duration=" + dur;
        a.insert(a.end(), { "-f", "lavfi", "-i", src });
    }
    if (s.audio) {
        std::string src = "sine=frequency=" + std::to_string(s.toneHz) + ":sample_rate=" + std::to_string(s.sampleRate)
            + ":duration=" + dur;
        a.insert(a.end(), { "-f", "lavfi", "-i", src });
    }
    if (s.video) {
        std::string filter = "format=" + videoPixelFormat(s);
        if (s.alpha && s.videoCodec != "png")
            filter = "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,W/2),255,64)'," + filter;
        else if (s.alpha)
            filter = "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,W/2),255,64)',format=rgba";
        a.insert(a.end(), { "-vf", filter, "-c:v", s.videoCodec });
        if (s.videoCodec == "libx264") {
            a.insert(a.end(), { "-preset", "ultrafast" });
            if (s.tenBit)
                a.insert(a.end(), { "-profile:v", "high10" });
        }
        if (s.videoCodec == "libx265")
            a.insert(a.end(), { "-preset", "ultrafast", "-x265-params", "log-level=error" });
        if (s.videoCodec == "libvpx-vp9")
            a.insert(a.end(), { "-deadline", "realtime", "-cpu-used", "8" });
        if (s.videoCodec == "prores_ks")
            a.insert(a.end(), { "-profile:v", s.alpha ? "4444" : "hq" });
        if (s.gop > 0)
            a.insert(a.end(), { "-g", std::to_string(s.gop) });
    } else {
        a.push_back("-vn");
    }
    if (s.audio) {
        a.insert(a.end(), { "-c:a", s.audioCodec, "-ac", std::to_string(s.channels) });
    }
    if (s.video && s.audio)
        a.push_back("-shortest");
    a.insert(a.end(), s.extraArgs.begin(), s.extraArgs.end());
    a.push_back(out.string());
    return a;
}

std::filesystem::path fixtureCacheDir()
{
    if (const char* env = std::getenv("KX_FIXTURE_CACHE"); env && *env)
        return env;
    return std::filesystem::temp_directory_path() / ("kx-fixtures-" + std::to_string(getuid()));
}

std::string runProgram(const std::vector<std::string>& argv, int* exitCode, std::string* stdErr)
{
    if (argv.empty())
        throw std::invalid_argument("runProgram: empty command");
    QProcess p;
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    p.start(QString::fromStdString(argv[0]), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("runProgram: cannot start " + argv[0]);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (stdErr)
        *stdErr = p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

namespace {

std::uint32_t be32(const std::string& b, size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16)
        | (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}

void putBe32(std::string& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// Finds the first child box of `type` inside [begin, end); returns its offset or npos.
size_t findBox(const std::string& b, size_t begin, size_t end, const char* type)
{
    for (size_t at = begin; at + 8 <= end;) {
        const std::uint32_t size = be32(b, at);
        if (size < 8 || at + size > end)
            return std::string::npos;
        if (b.compare(at + 4, 4, type) == 0)
            return at;
        at += size;
    }
    return std::string::npos;
}

} // namespace

// FFmpeg 5.1's command line cannot set a display rotation, so the fixture writes the matrix of the
// first track's header (the video track: video is always the first input) itself.
void setMp4Rotation(const std::filesystem::path& file, int degrees)
{
    std::string b = readBytes(file);
    const size_t moov = findBox(b, 0, b.size(), "moov");
    if (moov == std::string::npos)
        throw std::runtime_error("setMp4Rotation: no moov box");
    const size_t trak = findBox(b, moov + 8, moov + be32(b, moov), "trak");
    if (trak == std::string::npos)
        throw std::runtime_error("setMp4Rotation: no trak box");
    const size_t tkhd = findBox(b, trak + 8, trak + be32(b, trak), "tkhd");
    if (tkhd == std::string::npos)
        throw std::runtime_error("setMp4Rotation: no tkhd box");
    const bool v1 = b[tkhd + 8] == 1;
    const size_t matrix = tkhd + 8 + 4 + (v1 ? 8 + 8 + 4 + 4 + 8 : 4 + 4 + 4 + 4 + 4) + 8 + 2 + 2 + 2 + 2;
    const std::uint32_t one = 0x10000, minusOne = 0xFFFF0000u;
    std::uint32_t a = one, bb = 0, c = 0, d = one;
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        a = 0;
        bb = one;
        c = minusOne;
        d = 0;
        break;
    case 180:
        a = minusOne;
        d = minusOne;
        break;
    case 270:
        a = 0;
        bb = minusOne;
        c = one;
        d = 0;
        break;
    default:
        break;
    }
    putBe32(b, matrix + 0, a);
    putBe32(b, matrix + 4, bb);
    putBe32(b, matrix + 12, c);
    putBe32(b, matrix + 16, d);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!out)
        throw std::runtime_error("setMp4Rotation: write failed");
}

static std::filesystem::path produce(const std::string& recipe, const std::string& ext,
    const std::function<std::vector<std::string>(const std::filesystem::path&)>& cmd,
    const std::function<void(const std::filesystem::path&)>& post = {})
{
    const auto hash = QCryptographicHash::hash(QByteArray::fromStdString(recipe), QCryptographicHash::Sha1).toHex(0);
    const auto dir = fixtureCacheDir();
    std::filesystem::create_directories(dir);
    const auto out = dir / (hash.left(20).toStdString() + "." + ext);
    if (std::filesystem::exists(out) && std::filesystem::file_size(out) > 0)
        return out;
    const auto tmp = dir / (".tmp-" + std::to_string(getpid()) + "-" + out.filename().string());
    int code = 0;
    std::string err;
    runProgram(cmd(tmp), &code, &err);
    if (code != 0) {
        std::filesystem::remove(tmp);
        throw std::runtime_error("ffmpeg failed for fixture " + recipe + ": " + err);
    }
    if (post)
        post(tmp);
    std::filesystem::rename(tmp, out);
    return out;
}

std::filesystem::path makeClip(const ClipSpec& spec)
{
    return produce(
        spec.recipe(), spec.container, [&](const std::filesystem::path& p) { return ffmpegArguments(spec, p); },
        [&](const std::filesystem::path& p) {
            if (spec.rotation != 0)
                setMp4Rotation(p, spec.rotation);
        });
}

std::filesystem::path makeImage(int width, int height, const std::string& extension, const std::string& source)
{
    const std::string recipe
        = "image|" + std::to_string(width) + "x" + std::to_string(height) + "|" + source + "|" + extension;
    return produce(recipe, extension, [&](const std::filesystem::path& p) {
        return std::vector<std::string> { KX_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f",
            "lavfi", "-i", source + "=size=" + std::to_string(width) + "x" + std::to_string(height) + ":duration=1",
            "-frames:v", "1", p.string() };
    });
}

std::string ffprobe(const std::filesystem::path& file, const std::string& stream, const std::string& entries)
{
    std::vector<std::string> a { KX_FFPROBE, "-v", "error" };
    if (!stream.empty())
        a.insert(a.end(), { "-select_streams", stream });
    a.insert(a.end(), { "-show_entries", entries, "-of", "default=nw=1", file.string() });
    return runProgram(a);
}

} // namespace kx::test
