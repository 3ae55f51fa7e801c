/*
 * Builds the Buffer View window and carries out its commands: go to, find, stepping through
 * differences, typing, paste, fill, patch, undo and redo. Edits go through the shared
 * BufferEditor, and its outcome is handed to edited(), which shows the note, refreshes the model
 * and moves the current cell. The position lives in two places, the table's current cell and
 * textCursor_, the character within the text column; pending_ holds the first hex digit of a
 * half-typed byte. refresh() brings the widgets in line with the buffer and the control model.
 */
#include "ui/BufferWindow.h"

#include "app/EditTexts.h"
#include "app/Flasher.h"
#include "app/ImageTexts.h"
#include "buffer/ImageFormats.h"
#include "ui/Naming.h"
#include "ui/BankMapWidgets.h"
#include "ui/BufferTable.h"
#include "ui/CellDelegate.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace zelno::inline ui {

QKeySequence writeToChipKey()
{
    return QKeySequence(QStringLiteral("Ctrl+Shift+W"));
}

QKeySequence bufferViewKey()
{
    return QKeySequence(QStringLiteral("Ctrl+B"));
}

namespace {

// Undo and redo: the keys' shortcuts and the buttons' tooltips.
QKeySequence undoKey() { return QKeySequence(QStringLiteral("Ctrl+Z")); }
QKeySequence redoKey() { return QKeySequence(QStringLiteral("Ctrl+Y")); }

constexpr int kBytes = BufferModel::kBytesPerRow;
constexpr int kText = BufferModel::kAsciiColumn;

// Of `texts`, the one the font draws widest.
QString widest(const QFontMetrics &fm, const QStringList &texts)
{
    QString best;
    // Starts below zero so that even a text of no width is taken; the first of equally wide texts
    // wins, and an empty list gives an empty string.
    int most = -1;
    for (const QString &t : texts) {
        const int w = fm.horizontalAdvance(t);
        if (w > most) {
            most = w;
            best = t;
        }
    }
    return best;
}

// The width a cell needs to show `text` in `font` whole: the style's own item size, and
// never less than the text and the margins the style draws it between.
int cellWidth(const QTableView &view, const QFont &font, const QString &text)
{
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    // initFrom has set the view's own font and metrics. Both are replaced, or the bold text would
    // be measured with the plain font.
    opt.font = font;
    opt.fontMetrics = QFontMetrics(font);
    opt.text = text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignCenter;
    QStyle *style = view.style();
    // Counts both sides: a focus frame margin of 2 gives 2 * (2 + 1) = 6 pixels.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, &view) + 1);
    const int styled = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), &view).width();
    // Two pixels more: advances are fractional and the text is centred.
    return std::max(styled, opt.fontMetrics.horizontalAdvance(text) + margins) + 2;
}

int hexDigit(QChar c)
{
    // Characters beyond ASCII are refused before the narrowing cast, which would cut U+0141 down
    // to 0x41 and let it pass as the digit A.
    return c.unicode() < 0x80 ? buffer::hexValue(char(c.unicode())) : -1;
}

} // namespace

// ---- the window ----

BufferWindow::BufferWindow(Flasher &f, QWidget *parent) : QWidget(parent, Qt::Window), f_(f), buffer_(f.editor)
{
    named(this, QStringLiteral("BufferView"));
    setWindowTitle(QStringLiteral("Buffer View"));
    // Each create function appends its rows to this layout, so the order of the calls is the order
    // on screen from top to bottom.
    auto *layout = new QVBoxLayout(this);
    createTools(layout);
    createEditTools(layout);
    const int byteWidth = createTable(layout);
    createDifferences(layout);
    // The platform's close key (Ctrl+W, Ctrl+F4): the view has no menu to carry it.
    for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::Close)) {
        auto *s = new QShortcut(k, this);
        s->setObjectName(QStringLiteral("close-shortcut"));
        connect(s, &QShortcut::activated, this, &QWidget::close);
    }
    // Has to come after createTable, which creates table_ and measures the columns this width is
    // summed from.
    resize(table_->columnWidth(0) + 16 * byteWidth + table_->columnWidth(BufferModel::kAsciiColumn) + 48, 560);
    // Filled by the refresh that precedes every show.
}

QTableView *BufferWindow::table() const
{
    return table_;
}

// The range and the block marks, then go-to and find.
void BufferWindow::createTools(QVBoxLayout *layout)
{
    auto *top = new QHBoxLayout;
    range_ = named(new QLabel(this), QStringLiteral("viewRange"));
    // Shown literally: with the label's automatic detection, a range name that looks like markup
    // would be rendered as rich text.
    range_->setTextFormat(Qt::PlainText);
    top->addWidget(range_, 1);
    for (int b = 0; b < 4; ++b) {
        QLabel *box = named(new QLabel(QString::number(b + 1), this), QStringLiteral("viewBlock%1").arg(b + 1));
        box->setAlignment(Qt::AlignCenter);
        box->setFixedSize(36, 20);
        // Without this the label would not paint its own background, and the block colour that
        // paintBlocks puts into the Window role would not show.
        box->setAutoFillBackground(true);
        blocks_[size_t(b)] = box;
        top->addWidget(box);
    }
    layout->addLayout(top);

    auto *tools = new QHBoxLayout;
    goEdit_ = named(new QLineEdit(this), QStringLiteral("viewGoAddress"));
    goEdit_->setPlaceholderText(QStringLiteral("address, e.g. 4000A"));
    QPushButton *go = named(new QPushButton(QStringLiteral("&Go to"), this), QStringLiteral("viewGo"));
    findEdit_ = named(new QLineEdit(this), QStringLiteral("viewFindBytes"));
    findEdit_->setPlaceholderText(QStringLiteral("bytes, e.g. DE AD BE EF"));
    QPushButton *findNext = named(new QPushButton(QStringLiteral("&Find next"), this), QStringLiteral("viewFind"));
    tools->addWidget(goEdit_);
    tools->addWidget(go);
    tools->addWidget(findEdit_);
    tools->addWidget(findNext);
    layout->addLayout(tools);
    connect(go, &QPushButton::clicked, this, [this] { goTo(goEdit_->text()); });
    connect(goEdit_, &QLineEdit::returnPressed, this, [this] { goTo(goEdit_->text()); });
    connect(findNext, &QPushButton::clicked, this, [this] { find(findEdit_->text()); });
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { find(findEdit_->text()); });
}

// Undo and redo, fill, patch, and the write of the changes to the chip.
void BufferWindow::createEditTools(QVBoxLayout *layout)
{
    auto *edits = new QHBoxLayout;
    undo_ = named(new QPushButton(QStringLiteral("Undo"), this), QStringLiteral("viewUndo"));
    undo_->setToolTip(QStringLiteral("undo the last edit (") + undoKey().toString(QKeySequence::NativeText) +
                      QLatin1Char(')'));
    redo_ = named(new QPushButton(QStringLiteral("Redo"), this), QStringLiteral("viewRedo"));
    redo_->setToolTip(QStringLiteral("redo the edit undone last (") +
                      redoKey().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    fillEdit_ = named(new QLineEdit(this), QStringLiteral("viewFillByte"));
    fillEdit_->setPlaceholderText(QStringLiteral("byte, e.g. FF"));
    fillEdit_->setMaximumWidth(100);
    QPushButton *fill = named(new QPushButton(QStringLiteral("Fill selection"), this), QStringLiteral("viewFill"));
    fill->setToolTip(QStringLiteral("set every selected byte to the byte in the box"));
    QPushButton *patch = named(new QPushButton(QStringLiteral("Patch from file..."), this), QStringLiteral("viewPatch"));
    patch->setToolTip(QStringLiteral("put the bytes of a file into the buffer from the current cell on"));
    writeChip_ = named(new QPushButton(QStringLiteral("Write to chip"), this), QStringLiteral("viewWriteChip"));
    // The key belongs to the button, so when followControls disables the button the key stops
    // working too.
    writeChip_->setShortcut(writeToChipKey());
    writeChip_->setToolTip(QStringLiteral("erase and program only the sectors of the selected bank that differ "
                                          "from the buffer, then verify (") +
                           writeToChipKey().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    for (QPushButton *b : {undo_, redo_, fill, patch, writeChip_})
        b->setAutoDefault(false);
    edits->addWidget(undo_);
    edits->addWidget(redo_);
    edits->addSpacing(12);
    edits->addWidget(fillEdit_);
    edits->addWidget(fill);
    edits->addWidget(patch);
    edits->addStretch(1);
    edits->addWidget(writeChip_);
    layout->addLayout(edits);

    connect(undo_, &QPushButton::clicked, this, [this] { undo(); });
    connect(redo_, &QPushButton::clicked, this, [this] { redo(); });
    connect(fill, &QPushButton::clicked, this, [this] { fillSelection(); });
    connect(fillEdit_, &QLineEdit::returnPressed, this, [this] { fillSelection(); });
    connect(patch, &QPushButton::clicked, this, [this] { patchFromFile(); });
    connect(writeChip_, &QPushButton::clicked, this, [this] { f_.writeChip_Click(); });
    // A line edit takes its own undo keys first (it asks for them before shortcuts run).
    auto key = [this](const QKeySequence &k, const QString &name, bool (BufferWindow::*fn)()) {
        // A child of the window with the default context, so the key works wherever the focus is
        // in this window, unless the focused widget claims it.
        auto *s = new QShortcut(k, this);
        s->setObjectName(name);
        connect(s, &QShortcut::activated, this, [this, fn] { (this->*fn)(); });
    };
    key(undoKey(), QStringLiteral("undo-shortcut"), &BufferWindow::undo);
    // The loop below skips this key and the undo key: two enabled shortcuts on one sequence in the
    // same window are ambiguous, and Qt would then emit activated for neither.
    key(redoKey(), QStringLiteral("redo-shortcut"), &BufferWindow::redo);
    // The platform's own redo key as well (Ctrl+Shift+Z on some).
    for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::Redo))
        if (k != redoKey() && k != undoKey())
            key(k, QStringLiteral("redo-shortcut-platform"), &BufferWindow::redo);
}

// The bytes; gives the width of a byte column.
int BufferWindow::createTable(QVBoxLayout *layout)
{
    model_ = new BufferModel(buffer_, this);
    table_ = named(new BufferTable(*this), QStringLiteral("viewTable"));
    table_->setModel(model_);
    table_->setItemDelegate(new CellDelegate(*this, *table_));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Allows one run extended by dragging or with Shift; BufferTable::setSelection reshapes its
    // rectangle into a run of addresses.
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab moves on to the next widget instead of walking through the cells.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    // Fixed sizes: the view never measures 65536 rows. They follow the fonts instead.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setMinimumSectionSize(8);
    table_->horizontalHeader()->installEventFilter(this);
    table_->setShowGrid(false);
    table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Comes after the model and the font are set, because the measurement uses the table's font
    // and the column titles the model supplies.
    fitColumns();
    layout->addWidget(table_, 1);
    // Columns 1 to 16 share one width, so the first stands for all of them.
    return table_->columnWidth(1);
}

// Every column as wide as its widest possible text in the fonts it is drawn in (edited
// bytes bold, the header in its own), so no cell or title is ever cut, whatever the font.
void BufferWindow::fitColumns()
{
    // The table and its header report font and style changes here, which may happen while the
    // window is still being built.
    if (!table_ || !model_)
        return;
    const QFont font = table_->font();
    QFont bold = font;
    bold.setBold(true);
    // The model returns this font for edited bytes under FontRole, so the bold width measured
    // below is the one that is drawn.
    model_->setEditedFont(bold);
    const QFontMetrics fm(font);
    const QFontMetrics boldFm(bold);

    QStringList digits, pairs, chars;
    for (int d = 0; d < 16; ++d) {
        digits << QString::number(d, 16).toUpper();
        pairs << digits.last() + QLatin1Char('_');   // the first digit typed
    }
    // The 256 byte texts join the 16 half-typed forms, 272 in all: in a proportional font the
    // widest cannot be told from its digits beforehand.
    for (const QString &hi : digits)
        for (const QString &lo : digits)
            pairs << hi + lo;
    // Whole strings are measured: spacing and kerning count only between characters.
    QStringList addresses;
    // Sixteen candidates, 000000 to FFFFFF: repeating the widest digit stands in for measuring
    // every possible address.
    for (const QString &d : digits)
        addresses << QString(6, d.at(0));
    // The 95 characters from 0x20 to 0x7E are the ones rowText shows as themselves; a row full of
    // the widest one sets the column's width.
    for (char c = 0x20; c < 0x7F; ++c)
        chars << QString(kBytes, QLatin1Char(c));
    const QString address = widest(fm, addresses);
    const QString text = widest(fm, chars);

    QHeaderView *header = table_->horizontalHeader();
    // Raises a width to what the header needs for that column's title, so a wide header font
    // widens the column as well.
    const auto titled = [header](int column, int width) { return std::max(width, header->sectionSizeHint(column)); };
    // The widest pair is sought in each font separately, since the bold face may have a different
    // one.
    int byteWidth = std::max(cellWidth(*table_, font, widest(fm, pairs)), cellWidth(*table_, bold, widest(boldFm, pairs)));
    // A running maximum over the sixteen titles, so that all byte columns end up equally wide.
    for (int c = 1; c <= kBytes; ++c)
        byteWidth = titled(c, byteWidth);
    header->setDefaultSectionSize(byteWidth);
    table_->setColumnWidth(0, titled(0, cellWidth(*table_, font, address)));
    for (int c = 1; c <= kBytes; ++c)
        table_->setColumnWidth(c, byteWidth);
    table_->setColumnWidth(kText, titled(kText, cellWidth(*table_, font, text)));
    // The taller of the two fonts decides, so a row does not cut its edited bytes.
    table_->verticalHeader()->setDefaultSectionSize(std::max(fm.height(), boldFm.height()) + 4);
}

bool BufferWindow::eventFilter(QObject *watched, QEvent *e)
{
    // The header may have a font of its own.
    if (table_ && watched == table_->horizontalHeader() &&
        (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange))
        fitColumns();
    // The event is only observed here; the base class lets it through, so the header still handles
    // it itself.
    return QWidget::eventFilter(watched, e);
}

void BufferWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape that no field took for itself closes the view, as a dialog's would.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // With a half-typed hex digit the table uses up the first Escape to discard it, so the
        // view closes on a later press at the earliest.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The differences of the last verify, blank check or compare, and the note line.
void BufferWindow::createDifferences(QVBoxLayout *layout)
{
    auto *diffs = new QHBoxLayout;
    diffSummary_ = named(new QLabel(this), QStringLiteral("viewDiffCount"));
    diffSummary_->setTextFormat(Qt::PlainText);
    QPushButton *prev = named(new QPushButton(QStringLiteral("&Previous difference"), this),
                              QStringLiteral("viewPreviousDifference"));
    QPushButton *next = named(new QPushButton(QStringLiteral("&Next difference"), this),
                              QStringLiteral("viewNextDifference"));
    compare_ = named(new QPushButton(QStringLiteral("Compare with &chip"), this), QStringLiteral("viewCompareChip"));
    compare_->setToolTip(QStringLiteral("read the range from the Zelno board and list every byte that differs"));
    diffs->addWidget(diffSummary_, 1);
    diffs->addWidget(compare_);
    diffs->addWidget(prev);
    diffs->addWidget(next);
    layout->addLayout(diffs);
    diffList_ = named(new QListWidget(this), QStringLiteral("viewDiffList"));
    diffList_->setMaximumHeight(90);
    diffList_->setUniformItemSizes(true);
    layout->addWidget(diffList_);
    note_ = named(new QLabel(this), QStringLiteral("viewNote"));
    note_->setTextFormat(Qt::PlainText);
    layout->addWidget(note_);

    connect(compare_, &QPushButton::clicked, this, [this] { f_.compareChip_Click(); });
    connect(prev, &QPushButton::clicked, this, [this] { nextDifference(false); });
    connect(next, &QPushButton::clicked, this, [this] { nextDifference(true); });
    connect(diffList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row number is also the index into the difference list, because showDifferences adds
        // its lines from the front without gaps. Row -1 means that no item is current.
        const auto &list = buffer_.differences().list();
        if (row >= 0 && size_t(row) < list.size())
            select(list[size_t(row)].address);
    });
}

void BufferWindow::refresh()
{
    // The model takes over the range first, since later address lookups such as the one in
    // select() go through its cached start and length.
    model_->refresh();
    const BufferRange r = buffer_.range();
    range_->setText(!r.empty() ? hexAddress6(r.start) + QStringLiteral(" to ") + hexAddress6(r.last()) +
                                     QStringLiteral("   ") + r.name
                               : QStringLiteral("No bank selected"));
    // A cursor left over from the previous range would make the next typed character go to an
    // address that the table no longer shows.
    if (textCursor_ >= 0 && !r.contains(textCursor_))
        textCursor_ = -1;
    paintBlocks();
    followControls();
    followHistory();
    // The list is rebuilt only when its serial has moved on; other refreshes thus keep its current
    // row and scroll position.
    if (diffSerial_ != buffer_.differences().serial())
        showDifferences();
}

void BufferWindow::followControls()
{
    // The two buttons borrow the state of the read and program controls, so they are available
    // just when those are, as of the last refresh.
    compare_->setEnabled(f_.ctl.enabled(Ctl::read));
    writeChip_->setEnabled(f_.ctl.enabled(Ctl::program));
}

void BufferWindow::followHistory()
{
    undo_->setEnabled(buffer_.canUndo());
    redo_->setEnabled(buffer_.canRedo());
}

void BufferWindow::paintBlocks()
{
    for (int b = 0; b < 4; ++b) {
        const int32_t state = buffer_.blockState(b);
        QLabel *box = blocks_[size_t(b)];
        QPalette p = box->palette();
        p.setColor(QPalette::Window, colorFromBgr(buffer_.blockColor(b)));
        // The states run from 1 empty, 2 empty and marked, 3 filled to 4 filled and marked, so
        // white text starts at 2 and a plain empty block keeps black.
        p.setColor(QPalette::WindowText, state >= boxEmptyMarked ? Qt::white : Qt::black);
        box->setPalette(p);
        const QString words = blockAccessibleName(b + 1, state);
        // Setting the name sends a change event to assistive tools; comparing first avoids
        // repeating it at every refresh.
        if (box->accessibleName() != words)
            box->setAccessibleName(words);
        box->setToolTip(words);
    }
}

void BufferWindow::showDifferences()
{
    const app::Differences &d = buffer_.differences();
    // Stored before the early return below, so that the state without a run also counts as shown
    // and is not rebuilt at each refresh.
    diffSerial_ = d.serial();
    diffList_->clear();
    const QString run = d.run() == app::Differences::Run::Verify       ? QStringLiteral("Verify")
                        : d.run() == app::Differences::Run::BlankCheck ? QStringLiteral("Blank Check")
                        : d.run() == app::Differences::Run::Compare    ? QStringLiteral("Compare with chip")
                                                                       : QString();
    if (run.isEmpty()) {
        diffSummary_->setText(QStringLiteral("No differences: run a Verify, Blank Check or Compare with chip"));
        return;
    }
    // A compare may find every byte of the range: the list stops at a size a list can hold.
    const size_t total = d.list().size();
    const size_t listed = std::min(total, size_t(kListedDifferences));
    QStringList lines;
    lines.reserve(int(listed));
    size_t stopped = 0;
    // Runs over the whole list although the lines stop at `listed`, because the summary counts all
    // differences. The negated flag adds 0 or 1: of three differences, one of which agreed later,
    // total is 3 and stopped is 2.
    for (size_t i = 0; i < total; ++i) {
        const ops::Difference &x = d.list()[i];
        stopped += !x.agreedLater;
        if (i >= listed)
            continue;
        QString line = hexAddress6(x.address) + QStringLiteral("   expected 0x") + hexByte2(x.expected) +
                       QStringLiteral("   read 0x") + hexByte2(x.actual);
        if (x.agreedLater)
            line += QStringLiteral("   (a repeated read agreed)");
        lines << line;
    }
    diffList_->addItems(lines);
    QString summary;
    if (d.run() == app::Differences::Run::Compare)
        summary = QStringLiteral("%1: %2 differing address(es)").arg(run).arg(total);
    else
        summary = QStringLiteral("%1: %2 differing address(es), %3 reported").arg(run).arg(total).arg(stopped);
    if (listed < total)
        summary += QStringLiteral(", the first %1 listed").arg(listed);
    diffSummary_->setText(summary);
}

QString BufferWindow::note() const
{
    return note_->text();
}

// An address outside the range is ignored without a note; callers that must report it test indexOf
// themselves, as goTo does.
void BufferWindow::select(int32_t address)
{
    const QModelIndex i = model_->indexOf(address);
    if (!i.isValid())
        return;
    // When this changes the cell, currentMoved runs and drops a half-typed digit and, as the
    // target is a byte column, the text cursor.
    table_->setCurrentIndex(i);
    table_->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

// Without a current cell this is one before the range, so that a search starting at the next
// address begins with the first byte. In the text column it is the row's first byte, not the
// character at the cursor.
int32_t BufferWindow::currentAddress() const
{
    const QModelIndex i = table_->currentIndex();
    return i.isValid() ? model_->addressOf(i) : model_->start() - 1;
}

// The address where edits take place. A text cell names only its row, so textCursor_ supplies the
// byte; without a current cell edits begin at the start of the range, unlike currentAddress().
int32_t BufferWindow::cursorAddress() const
{
    const QModelIndex i = table_->currentIndex();
    if (i.isValid() && i.column() == kText && textCursor_ >= 0)
        return textCursor_;
    return i.isValid() ? model_->addressOf(i) : model_->start();
}

bool BufferWindow::goTo(const QString &address)
{
    const std::optional<uint64_t> a = parseHexNumber(address.trimmed(), 16);
    // The upper bound is tested before the casts to int32_t: 0x100000000 would otherwise be cut to
    // 0 and could pass as an address of the range.
    if (!a || *a > 0x7FFFFFFF || !model_->indexOf(int32_t(*a)).isValid()) {
        note_->setText(QStringLiteral("'") + address + QStringLiteral("' is not an address of the range"));
        return false;
    }
    select(int32_t(*a));
    // Typing goes to the cell at once.
    table_->setFocus();
    note_->setText(hexAddress6(int64_t(*a)));
    return true;
}

bool BufferWindow::find(const QString &bytes)
{
    const std::optional<std::vector<uint8_t>> want = BufferEditor::parseHexBytes(bytes);
    if (!want) {
        note_->setText(app::texts::notHexSequence(bytes));
        return false;
    }
    // Starting one past the current byte makes repeated presses step on to the next match instead
    // of finding the same one again.
    const int32_t address = buffer_.find(*want, currentAddress() + 1);
    if (address < 0) {
        note_->setText(QStringLiteral("not found"));
        return false;
    }
    select(address);
    note_->setText(QStringLiteral("found at ") + hexAddress6(address));
    return true;
}

bool BufferWindow::nextDifference(bool forward)
{
    const auto &list = buffer_.differences().list();
    // One before the range's start when no cell is current: at 0 that is -1.
    const int64_t here = currentAddress();
    // The list is in address order: the first one after the cell, or the last one before it.
    const auto byAddress = [](const ops::Difference &d, int64_t a) { return int64_t(d.address) < a; };
    // With differences at 0x10, 0x20 and 0x30 and the cell at 0x20, forward looks for 0x21 or
    // above and finds 0x30; backward lands on 0x20 itself and the step below goes back to 0x10.
    auto it = std::lower_bound(list.begin(), list.end(), forward ? here + 1 : here, byAddress);
    // There is nothing before the first element, so begin() is turned into end(), which the next
    // test reads as no difference.
    if (!forward)
        it = it == list.begin() ? list.end() : it - 1;
    // A difference outside the selected range has no cell to go to and is treated like the end of
    // the list.
    if (it == list.end() || !model_->indexOf(it->address).isValid()) {
        note_->setText(forward ? QStringLiteral("no further difference") : QStringLiteral("no earlier difference"));
        return false;
    }
    const int pick = int(it - list.begin());
    // Differences beyond the listed ones have no row; -1 then clears the list's current row.
    diffList_->setCurrentRow(pick < diffList_->count() ? pick : -1);
    // Needed besides the list's row signal, which does not fire when the row was already current
    // and carries no address for an unlisted difference.
    select(it->address);
    note_->setText(hexAddress6(it->address));
    return true;
}

// ---- editing ----

void BufferWindow::currentMoved(const QModelIndex &now, const QModelIndex &before)
{
    // A half-typed digit belongs to the cell it was typed in; kept, it would be joined with a
    // digit meant for another byte.
    pending_.reset();
    if (!now.isValid() || now.column() != kText) {
        textCursor_ = -1;
        return;
    }
    const int32_t rowStart = model_->addressOf(now);
    if (textCursor_ >= rowStart && textCursor_ < rowStart + kBytes)
        return;
    // Into the text column from a byte: the same byte's character; else the row's first.
    const bool fromByte = before.isValid() && BufferModel::byteColumn(before.column());
    // Coming from byte column 6, the cursor lands on the row's character at offset 5; coming from
    // the address column or another text cell, on the first.
    textCursor_ = rowStart + (fromByte ? before.column() - 1 : 0);
}

void BufferWindow::setTextCursor(int32_t address)
{
    const QModelIndex byte = model_->indexOf(address);
    // An address outside the range is ignored, so Left on the first byte and Right on the last
    // leave the cursor where it is.
    if (!byte.isValid())
        return;
    const QModelIndex cell = model_->index(byte.row(), kText);
    textCursor_ = address;   // kept by currentMoved: it lies in the new row
    if (table_->currentIndex() != cell)
        table_->setCurrentIndex(cell);
    table_->scrollTo(cell);
    // A move within the same row changes no index, so the view would not redraw the cursor by
    // itself.
    table_->viewport()->update();
}

void BufferWindow::type(const QString &text)
{
    for (const QChar c : text) {
        // Read again for each character, because a written byte moves the current cell on: the
        // text DEAD typed at once fills two byte cells.
        const QModelIndex cur = table_->currentIndex();
        if (!cur.isValid())
            return;
        if (cur.column() == kText) {
            const int32_t at = cursorAddress();
            // The same span that rowText shows as itself, so an accepted character appears in the
            // cell as it was typed.
            if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
                note_->setText(app::texts::notACharacter);
                return;
            }
            const auto b = uint8_t(c.unicode());
            // -1 keeps edited() from moving the cell: its select() would jump to a byte column,
            // while typing here has to stay in the text column.
            if (!edited(buffer_.write(at, std::span<const uint8_t>(&b, 1)), -1))
                return;
            // On the last byte of the range the cursor stays, and further characters overwrite
            // that byte.
            setTextCursor(at + 1 < model_->start() + model_->length() ? at + 1 : at);
        } else if (BufferModel::byteColumn(cur.column())) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                note_->setText(QStringLiteral("Type two hex digits (0 to 9, A to F) to change a byte"));
                return;
            }
            // The first digit is only held and drawn; the buffer stays unchanged until the second
            // one arrives.
            if (!pending_) {
                pending_ = digit;
                table_->update(cur);
                continue;
            }
            // The first digit is the high half: 4 and then A give 4 << 4 | 10 = 0x4A.
            const auto b = uint8_t(*pending_ << 4 | digit);
            pending_.reset();
            const int32_t at = model_->addressOf(cur);
            // Moves on to the next byte; at the end of the range edited() falls back to the last
            // one.
            if (!edited(buffer_.write(at, std::span<const uint8_t>(&b, 1)), at + 1))
                return;
        }
    }
}

bool BufferWindow::paste(const QString &text)
{
    const int32_t at = cursorAddress();
    const app::EditOutcome o = buffer_.pasteHex(at, text.trimmed());
    // The current cell goes to the byte after the pasted ones: a length of 4 at 0x40000 leads to
    // 0x40004. This is a byte column even when the paste began in the text column.
    return edited(o, o.changed ? at + o.length : -1);
}

// The lowest and highest selected byte address, both inclusive, or nothing when no byte cell is
// selected.
std::optional<std::pair<int32_t, int32_t>> BufferWindow::selectedRange() const
{
    std::optional<std::pair<int32_t, int32_t>> out;
    for (const QItemSelectionRange &r : table_->selectionModel()->selection()) {
        // Clips the block to columns 1 to 16, since addressOf would take a text cell for the row's
        // first byte and give a wrong end.
        const int left = std::max(r.left(), 1);
        const int right = std::min(r.right(), kBytes);
        if (left > right)
            continue;   // the address or text column alone
        const int32_t first = model_->addressOf(model_->index(r.top(), left));
        const int32_t last = model_->addressOf(model_->index(r.bottom(), right));
        // A run over several rows arrives as two or three blocks in no promised order; their
        // smallest start and largest end together give the run.
        out = out ? std::pair(std::min(out->first, first), std::max(out->second, last)) : std::pair(first, last);
    }
    return out;
}

bool BufferWindow::fillSelection()
{
    const auto range = selectedRange();
    // Without a selected byte the editor is still called, with -1 for both ends, so that the
    // outcome comes from the same place and edited() handles it alike.
    const app::EditOutcome o = range ? buffer_.fill(range->first, range->second, fillEdit_->text())
                                     : buffer_.fill(-1, -1, fillEdit_->text());
    // The cursor stays, and so does the selection, to be filled again or written.
    return edited(o, -1);
}

bool BufferWindow::patchFromFile()
{
    const int32_t at = cursorAddress();
    // The file dialog is passed as a callback, so the editor decides whether and when it opens.
    // The target address was taken before that.
    const app::EditOutcome o = buffer_.patchFromFile(at, [this] {
        FileDialogSpec spec;
        spec.title = app::texts::patchTitle;
        spec.filter = app::texts::saveFilter;
        spec.defaultSuffix = app::texts::binSuffix;
        spec.existingOnly = true;
        return f_.modal.fileName(spec);
    });
    // Goes to the first patched byte, not past the last as after a paste, so the start of the
    // patch is in view.
    return edited(o, o.changed ? at : -1);
}

bool BufferWindow::undo()
{
    const app::EditOutcome o = buffer_.undo();
    // The outcome carries the address of the change, so the table moves to where the bytes were
    // put back.
    return edited(o, o.address);
}

bool BufferWindow::redo()
{
    const app::EditOutcome o = buffer_.redo();
    return edited(o, o.address);
}

// The common end of every edit. The note is shown even when nothing changed, since a refusal is
// explained there. A negative `next` leaves the current cell alone. The result tells whether the
// bytes changed; type() stops at the first character for which they did not.
bool BufferWindow::edited(const app::EditOutcome &outcome, int32_t next)
{
    if (!outcome.note.isEmpty())
        note_->setText(outcome.note);
    if (!outcome.changed)
        return false;
    model_->refresh();
    followHistory();
    // A position just past the range falls back by one: after an edit at 0xFFFFF in a range ending
    // there, `next` is 0x100000 and the cell stays at 0xFFFFF.
    if (next >= 0)
        select(model_->indexOf(next).isValid() ? next : next - 1);
    return true;
}

} // namespace zelno::ui
