// The image file that keeps the chip between runs, and the statistics file written at
// the shut-down.
#include "sim/BoardImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace zelnosim {

// Loads the simulated chip's memory from its image file and writes it back, and writes the run's
// statistics as text lines. loadImage sets imageUsable, which writeImage checks before it touches
// the file, so an image that could not be read or has the wrong size is not overwritten. Both
// writers go through writeReplacing, which fills a temporary file beside the target and renames it
// over the target. dirty marks memory changed since the last load or save, and a successful
// writeImage clears it.
void Board::Impl::loadImage()
{
    imageUsable = false;
    dirty = false;
    if (s.imageFile.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(s.imageFile);
    const auto st = fs::status(path, ec);
    // A missing file can also come back with ec set, so the type is tested too: not_found is a
    // normal first run, while another error stops here with imageUsable still false.
    if (ec && st.type() != fs::file_type::not_found) {
        warn("cannot read image file " + s.imageFile + ": " + ec.message() +
             ": the chip starts erased and the file is left alone");
        return;
    }
    if (st.type() == fs::file_type::not_found) {
        imageUsable = true;   // an erased chip; the file appears on the first write-back
        return;
    }
    if (ec || st.type() != fs::file_type::regular) {
        warn("image file " + s.imageFile + " is not a regular file: the chip starts erased and the file is left alone");
        return;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size != kChipSize) {
        warn("image file " + s.imageFile + " has " + (ec ? std::string("unknown") : std::to_string(size)) +
             " bytes, not 1048576: the chip starts erased and the file is left alone");
        return;
    }
    std::FILE *f = std::fopen(s.imageFile.c_str(), "rb");
    const bool ok = f && std::fread(mem.data(), 1, kChipSize, f) == kChipSize;
    if (f)
        std::fclose(f);
    if (!ok) {
        // A short fread may already have overwritten the start of mem, so the whole array is set
        // back to 0xFF.
        std::fill(mem.begin(), mem.end(), 0xFF);
        warn("cannot read image file " + s.imageFile + ": the chip starts erased and the file is left alone");
        return;
    }
    imageUsable = true;
}

bool Board::Impl::writeReplacing(const std::string &target, const void *data, size_t size, bool sync,
                                 std::string &why)
{
    const std::string tmp = target + ".tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(data, 1, size, f) == size;
        // fflush and fclose stand before the && so that they run even after an earlier step
        // failed; fclose must run to release the file.
        ok = std::fflush(f) == 0 && ok;
#if defined(__unix__) || defined(__APPLE__)
        // The data must reach the disk before the rename, or a power loss could leave the target's
        // name on an incomplete file.
        ok = ok && (!sync || ::fsync(fileno(f)) == 0);
#else
        (void)sync;
#endif
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        why = std::strerror(errno);
    } else {
        // std::rename does not replace an existing file on Windows; the filesystem
        // library's rename does, everywhere.
        std::error_code ec;
        std::filesystem::rename(tmp, target, ec);
        if (ec) {
            why = ec.message();
            ok = false;
        }
    }
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

bool Board::Impl::writeImage()
{
    if (!imageUsable)
        return false;
    if (s.makeImageFolder) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(s.imageFile).parent_path();
        // create_directories also returns false, without an error, when the folder already exists;
        // the last test of ec keeps that from counting as a failure. An image name without a
        // folder skips the step.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
            !std::filesystem::create_directories(folder, ec) && ec) {
            warn("cannot make the folder of image file " + s.imageFile + ": " + ec.message());
            return false;
        }
    }
    std::string why;
    if (!writeReplacing(s.imageFile, mem.data(), kChipSize, true, why)) {
        warn("cannot write image file " + s.imageFile + ": " + why);
        return false;
    }
    dirty = false;
    return true;
}

void Board::Impl::saveIfDirty()
{
    if (dirty && imageUsable)
        writeImage();
}

void Board::Impl::writeStats() const
{
    if (s.statsFile.empty())
        return;
    std::string text;
    auto line = [&text](const char *name, const std::string &value) {
        text += std::string(name) + "=" + value + "\n";
    };
    std::string sectors;
    for (const uint32_t a : erasedSectors) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s0x%05X", sectors.empty() ? "" : ",", unsigned(a));
        sectors += buf;
    }
    line("chip_erases", std::to_string(chipErases));
    line("sector_erases", std::to_string(erasedSectors.size()));
    line("erased_sectors", sectors);
    line("programmed_bytes", std::to_string(programmedBytes));
    line("boards", std::to_string(boards));
    line("access_at_shutdown", access ? "1" : "0");
    line("bypass_at_shutdown", mode == Mode::Bypass ? "1" : "0");
    line("busy_at_shutdown", op.kind != OpKind::None ? "1" : "0");
    std::string why;
    if (!writeReplacing(s.statsFile, text.data(), text.size(), false, why))
        warn("cannot write statistics file " + s.statsFile);
}

// Writes even when dirty is clear, unlike saveIfDirty, and returns false when imageUsable is false
// or the write fails.
bool Board::flushImage() { return d->writeImage(); }

} // namespace zelnosim
