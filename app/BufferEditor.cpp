/*
 * Reads the flash buffer and overwrites parts of it in steps that can be undone. The edit calls
 * take the operation guard, turn their input into a byte vector and pass it to apply, which checks
 * the range, records old and new bytes and writes them through put; replay moves steps between the
 * undo and redo deques. A baseline copy, made at the first edit, decides which bytes count as
 * edited, and settled and replaced bring it up to date.
 */
#include "app/BufferEditor.h"

#include "app/EditTexts.h"
#include "app/Flasher.h"
#include "buffer/BufferFiles.h"

#include <QFile>

#include <algorithm>

namespace zelno::inline app {

BufferEditor::BufferEditor(Flasher &f) : f_(f), h_(f.history) {}

// Leaves selStart and the other taken-range fields alone, unlike takeBankRange. A missing entry,
// or one whose range does not fit the buffer, gives the default range: length 0, entry -1.
BufferRange BufferEditor::range() const
{
    BufferRange r;
    const int32_t entry = f_.bankSel.bankIndex();
    if (entry < 0)
        return r;
    const int32_t start = f_.bankRanges[size_t(entry)][0];
    const int32_t length = f_.bankRanges[size_t(entry)][1];
    if (start < 0 || length <= 0 || int64_t(start) + length > int64_t(f_.flashBuf.size()))
        return r;   // no buffer yet
    r.start = start;
    r.length = length;
    r.entry = entry;
    const QStringList &items = f_.ctl.value(Ctl::ComboBank).items;
    if (entry < items.size())
        r.name = items.at(entry);
    return r;
}

uint8_t BufferEditor::byte(int32_t address) const
{
    return address >= 0 && size_t(address) < f_.flashBuf.size() ? f_.flashBuf[size_t(address)] : uint8_t(0xFF);
}

bool BufferEditor::blockFilled(int block) const
{
    return block >= 0 && block < 4 && f_.bankFilled[size_t(block)];
}

int32_t BufferEditor::blockState(int block) const
{
    return block >= 0 && block < 4 ? f_.bankView[size_t(block)][0] : 0;
}

uint32_t BufferEditor::blockColor(int block) const
{
    const int32_t state = blockState(block);
    // Slot 0 of bankView holds the state itself, so only 1 to 4 index a colour; an invalid block
    // has state 0 and comes out white.
    return state >= 1 && state <= 4 ? uint32_t(f_.bankView[size_t(block)][size_t(state)]) : 0xFFFFFFu;
}

int32_t BufferEditor::find(std::span<const uint8_t> pattern, int32_t from) const
{
    const BufferRange r = range();
    if (r.empty() || pattern.empty())
        return -1;
    const uint8_t *first = f_.flashBuf.data() + r.start;
    const uint8_t *last = first + r.length;
    // Clamping lets from lie outside the range: before it the search starts at the first byte,
    // behind it the first pass is empty and the wrap does the work.
    const int32_t offset = std::clamp<int64_t>(int64_t(from) - r.start, 0, r.length);
    const uint8_t *hit = std::search(first + offset, last, pattern.begin(), pattern.end());
    // The second pass covers the whole range again, not just the part before the offset, so a
    // match that straddles the starting point is found too.
    if (hit == last)
        hit = std::search(first, last, pattern.begin(), pattern.end());   // wrap round
    return hit == last ? -1 : r.start + int32_t(hit - first);
}

const Differences &BufferEditor::differences() const
{
    return f_.differences;
}

bool BufferEditor::edited(int32_t address) const
{
    return address >= 0 && size_t(address) < h_.baseline.size() && size_t(address) < f_.flashBuf.size() &&
           f_.flashBuf[size_t(address)] != h_.baseline[size_t(address)];
}

std::optional<std::vector<uint8_t>> BufferEditor::parseHexBytes(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Blanks are gone by now: "DE AD" is four digits and gives two bytes, while "ABC" is refused
    // for its odd digit.
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(size_t(digits.size() / 2));
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const std::optional<uint64_t> v = parseHexNumber(digits.mid(i, 2), 2);
        if (!v)
            return std::nullopt;
        out.push_back(uint8_t(*v));
    }
    return out;
}

// ---- editing ----

EditOutcome BufferEditor::write(int32_t address, std::span<const uint8_t> bytes)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return {false, address, 0, app::texts::busy};
    const int32_t n = int32_t(bytes.size());
    return apply(address, std::vector<uint8_t>(bytes.begin(), bytes.end()),
                 [address, n] { return app::texts::edited(address, n); });
}

EditOutcome BufferEditor::pasteHex(int32_t address, const QString &text)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return {false, address, 0, app::texts::busy};
    std::optional<std::vector<uint8_t>> bytes = parseHexBytes(text);
    if (!bytes)
        return {false, address, 0, app::texts::notHexBytes(text)};
    const int32_t n = int32_t(bytes->size());
    return apply(address, std::move(*bytes), [address, n] { return app::texts::edited(address, n); });
}

EditOutcome BufferEditor::fill(int32_t first, int32_t last, const QString &value)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return {false, first, 0, app::texts::busy};
    if (first < 0 || last < first)
        return {false, first, 0, app::texts::noBytesSelected};
    const std::optional<uint64_t> v = parseHexNumber(value.trimmed(), 2);
    if (!v)
        return {false, first, 0, app::texts::notAByte(value)};
    return apply(first, std::vector<uint8_t>(size_t(last - first) + 1, uint8_t(*v)),
                 [first, last, v] { return app::texts::filled(first, last, int(*v)); });
}

EditOutcome BufferEditor::patchFromFile(int32_t address, const QString &path)
{
    return patchFromFile(address, [&path] { return path; });
}

EditOutcome BufferEditor::patchFromFile(int32_t address, const std::function<QString()> &chooseFile)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return {false, address, 0, app::texts::busy};
    // Refuses before a file is asked for. The guard taken above stays held while chooseFile runs,
    // so no other guarded edit can start meanwhile.
    if (!f_.bufferView.takeBankRange())
        return {false, address, 0, app::texts::noBank};
    const QString path = chooseFile ? chooseFile() : QString();
    if (path.isEmpty())
        return {};   // no file chosen: nothing to say
    // The range as it stands once the file is named: the list may have moved meanwhile.
    if (!f_.bufferView.takeBankRange())
        return {false, address, 0, app::texts::noBank};
    QFile file;
    qint64 size = 0;
    if (!buffer::openRegularFile(path, file, size))
        return {false, address, 0, app::texts::patchUnreadable(path)};
    if (size == 0)
        return {false, address, 0, app::texts::patchEmpty(path)};
    if (address < f_.selStart || address > f_.selEnd)
        return {false, address, 0, app::texts::editOutside(address, address, f_.selStart, f_.selEnd)};
    // Tested before reading, so an oversized file is not loaded and the later cast to int32_t is
    // exact. With selEnd 0x1FF and address 0x1F0, at most 0x1FF - 0x1F0 + 1 = 16 bytes fit.
    if (size > int64_t(f_.selEnd) - address + 1)
        return {false, address, 0, app::texts::patchTooLong(path, size, address, f_.selStart, f_.selEnd)};
    QByteArray data;
    if (!buffer::readExactly(file, size, data))
        return {false, address, 0, app::texts::patchUnreadable(path)};
    file.close();
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const int32_t n = int32_t(size);
    return apply(address, std::vector<uint8_t>(p, p + size), [path, address, n] { return app::texts::patched(path, address, n); });
}

EditOutcome BufferEditor::undo()
{
    return replay(true);
}

EditOutcome BufferEditor::redo()
{
    return replay(false);
}

EditOutcome BufferEditor::apply(int32_t address, std::vector<uint8_t> after, const std::function<QString()> &done)
{
    if (!f_.bufferView.takeBankRange() || int64_t(f_.selStart) + f_.selLength > int64_t(f_.flashBuf.size()))
        return {false, address, 0, app::texts::noBank};
    const int64_t last = int64_t(address) + int64_t(after.size()) - 1;
    if (after.empty() || address < f_.selStart || last > f_.selEnd)
        return {false, address, 0, app::texts::editOutside(address, std::max<int64_t>(address, last), f_.selStart,
                                                            f_.selEnd)};
    const auto at = f_.flashBuf.begin() + address;
    // Saves the old bytes before put overwrites them. Braced initialisers run left to right, so
    // after.size() is read before after is moved away.
    Step step{address, std::vector<uint8_t>(at, at + qsizetype(after.size())), std::move(after)};
    put(address, step.after);
    const auto n = int32_t(step.after.size());
    // A new edit drops the redo steps, since they were recorded against bytes that may now differ.
    // The byte total covers both deques, so it is summed afresh from the undo steps.
    h_.redo.clear();
    h_.bytes = 0;
    for (const Step &s : h_.undo)
        h_.bytes += s.bytes();
    h_.bytes += step.bytes();
    h_.undo.push_back(std::move(step));
    trimHistory();
    afterChange();
    return {true, address, n, done()};
}

EditOutcome BufferEditor::replay(bool undo)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return {false, -1, 0, app::texts::busy};
    std::deque<Step> &from = undo ? h_.undo : h_.redo;
    std::deque<Step> &to = undo ? h_.redo : h_.undo;
    if (from.empty())
        return {false, -1, 0, undo ? app::texts::nothingToUndo : app::texts::nothingToRedo};
    // A refusal here or at the range test below leaves the step on its deque, so it can still be
    // replayed once a suitable bank is selected.
    if (!f_.bufferView.takeBankRange())
        return {false, -1, 0, app::texts::noBank};
    // This refers into the deque, and the step is moved out and popped below, so its address and
    // size are copied first for the outcome.
    const Step &s = from.back();
    const int32_t first = s.address;
    const auto n = int32_t(s.after.size());
    const int32_t last = first + n - 1;
    // An undo writes bytes as an edit does: only in the selected range.
    if (first < f_.selStart || last > f_.selEnd)
        return {false, first, 0, app::texts::stepOutside(undo, first, last, f_.selStart, f_.selEnd)};
    put(first, undo ? s.before : s.after);
    to.push_back(std::move(from.back()));
    from.pop_back();
    afterChange();
    return {true, first, n, undo ? app::texts::undone(first, last) : app::texts::redone(first, last)};
}

void BufferEditor::put(int32_t address, std::span<const uint8_t> bytes)
{
    if (h_.baseline.empty())
        h_.baseline = f_.flashBuf;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t a = size_t(address) + i;
        // Must be read before the byte is overwritten, as the count moves by the difference of the
        // two tests: baseline FF, buffer 12 and new byte FF give 0 - 1 = -1, while new byte 34
        // gives 1 - 1 = 0.
        const bool was = f_.flashBuf[a] != h_.baseline[a];
        f_.flashBuf[a] = bytes[i];
        h_.editedCount += int64_t(bytes[i] != h_.baseline[a]) - int64_t(was);
    }
}

void BufferEditor::afterChange()
{
    // An edit counts as the bank's content, as a loaded file does.
    f_.bufferView.setBankFilled(f_.selIndex, true);
    f_.bankSel.showBankSelection();
    BufferChange c{BufferChange::Bytes | BufferChange::Edits};
    c.byEdit = true;
    f_.notify(c);
}

// Copies only the given range into the baseline, so edits elsewhere stay marked. The undo steps
// remain: undoing one after a save can bring back bytes that differ from the new baseline and
// count as edited again.
void BufferEditor::settled(int32_t start, int32_t length)
{
    if (h_.baseline.empty())
        return;
    const size_t size = std::min(h_.baseline.size(), f_.flashBuf.size());
    const size_t a = std::min(size_t(std::max(start, 0)), size);
    const size_t b = std::min(size_t(std::max<int64_t>(int64_t(start) + length, 0)), size);
    std::copy(f_.flashBuf.begin() + qsizetype(a), f_.flashBuf.begin() + qsizetype(b), h_.baseline.begin() + qsizetype(a));
    // Counted again: a load or read has changed the buffer without an edit.
    h_.editedCount = 0;
    for (size_t i = 0; i < size; ++i)
        h_.editedCount += f_.flashBuf[i] != h_.baseline[i];
    f_.notify(BufferChange::Edits);
}

void BufferEditor::replaced(int32_t start, int32_t length)
{
    // Said also when nothing was ever edited: the views show the new bytes.
    if (!h_.baseline.empty()) {
        settled(start, length);
        // The steps hold bytes from before the replacement, and undoing one could write them over
        // the new contents. All steps go, including those for other ranges.
        dropHistory();
        // Swapping with a temporary releases the memory, which clear() need not do; put copies the
        // buffer again at the next edit.
        if (h_.editedCount == 0)
            std::vector<uint8_t>().swap(h_.baseline);   // nothing to mark: no copy kept
    }
    f_.notify(BufferChange::Bytes | BufferChange::Edits);
}

void BufferEditor::dropHistory()
{
    h_.undo.clear();
    h_.redo.clear();
    h_.bytes = 0;
}

void BufferEditor::trimHistory()
{
    // The newest step stays even if it alone exceeds the limit, so the last edit can be undone. A
    // step over 0x100000 bytes holds 2 MiB of old and new data, so 32 such steps fit and the next
    // one drops the oldest.
    while (h_.bytes > kHistoryBytes && h_.undo.size() > 1) {
        h_.bytes -= h_.undo.front().bytes();
        h_.undo.pop_front();
    }
}

} // namespace zelno::app
