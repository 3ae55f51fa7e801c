#include "ui/BufferWindow.h"

#include "app/Flasher.h"
#include "ui/Naming.h"
#include "ui/BankMapWidgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zelno::inline ui {

namespace {

QString hex6(int64_t v) { return QStringLiteral("0x") + hexN(v, 6); }
QString hex2(int v) { return hexN(v, 2); }

// Hex digits in pairs, blanks between bytes allowed: "DEADBEEF", "de ad be ef".
std::optional<std::vector<uint8_t>> parseBytes(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const std::optional<uint64_t> v = parseHexNumber(digits.mid(i, 2), 2);
        if (!v)
            return std::nullopt;
        out.push_back(uint8_t(*v));
    }
    return out;
}

template <typename W>
W *named(W *w, const QString &name)
{
    nameWidget(w, name);
    return w;
}

} // namespace

// ---- the model ----

BufferModel::BufferModel(Flasher &f, QObject *parent) : QAbstractTableModel(parent), f_(f)
{
    refresh();
}

void BufferModel::refresh()
{
    const int32_t entry = f_.bankSel.bankIndex();
    int32_t start = 0;
    int32_t length = 0;
    if (entry >= 0) {
        start = f_.bankRanges[size_t(entry)][0];
        length = f_.bankRanges[size_t(entry)][1];
        if (start < 0 || length < 0 || int64_t(start) + length > int64_t(f_.flashBuf.size()))
            start = length = 0;   // no buffer yet
    }
    if (start != start_ || length != length_) {
        beginResetModel();
        start_ = start;
        length_ = length;
        endResetModel();
    } else if (length_ > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kAsciiColumn));
    }
}

QModelIndex BufferModel::indexOf(int32_t address) const
{
    if (address < start_ || address - start_ >= length_)
        return QModelIndex();
    const int32_t offset = address - start_;
    return index(offset / kBytesPerRow, 1 + offset % kBytesPerRow);
}

int32_t BufferModel::addressOf(const QModelIndex &index) const
{
    const int column = index.column() >= 1 && index.column() <= kBytesPerRow ? index.column() - 1 : 0;
    return start_ + index.row() * kBytesPerRow + column;
}

int BufferModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (length_ + kBytesPerRow - 1) / kBytesPerRow;
}

int BufferModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kAsciiColumn + 1;
}

bool BufferModel::rowFilled(int row) const
{
    const int block = (start_ + row * kBytesPerRow) / kBlockSize;
    return block >= 0 && block < 4 && f_.bankFilled[size_t(block)];
}

QString BufferModel::rowText(int row) const
{
    QString text;
    const int32_t first = start_ + row * kBytesPerRow;
    for (int i = 0; i < kBytesPerRow; ++i) {
        const uint8_t b = f_.flashBuf[size_t(first + i)];
        text += QLatin1Char(b >= 0x20 && b < 0x7F ? char(b) : '.');
    }
    return text;
}

QVariant BufferModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() > kAsciiColumn)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    const int32_t address = addressOf(index);
    const bool byteCell = column >= 1 && column <= kBytesPerRow;
    const app::Difference *diff = byteCell ? f_.differences.at(address) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return hexN(address, 6);
        if (byteCell)
            return hex2(f_.flashBuf[size_t(address)]);
        return rowText(row);
    case Qt::AccessibleTextRole:
        if (column == 0)
            return QStringLiteral("Address ") + hex6(address);
        if (byteCell) {
            QString words = hex6(address) + QStringLiteral(": 0x") + hex2(f_.flashBuf[size_t(address)]);
            if (diff)
                words += QStringLiteral(", differs: read 0x") + hex2(diff->actual);
            return words;
        }
        return hex6(address) + QStringLiteral(" to ") + hex6(address + kBytesPerRow - 1) + QStringLiteral(" as text: ") +
               rowText(row);
    case Qt::ToolTipRole:
        if (diff)
            return QStringLiteral("expected 0x") + hex2(diff->expected) + QStringLiteral(", read 0x") + hex2(diff->actual) +
                   (diff->agreedLater ? QStringLiteral(" (a repeated read agreed)") : QString());
        return QVariant();
    case Qt::BackgroundRole:
        if (diff)
            return diff->agreedLater ? QColor(255, 220, 150) : QColor(255, 150, 150);
        return QVariant();
    case Qt::ForegroundRole:
        // Blocks that hold no loaded or read data are grey, as their boxes are pale in the map.
        return rowFilled(row) ? QVariant() : QVariant(QColor(128, 128, 128));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case DifferenceRole:
        return diff != nullptr;
    default:
        return QVariant();
    }
}

QVariant BufferModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QVariant();
    if (section == 0)
        return QStringLiteral("Address");
    if (section == kAsciiColumn)
        return QStringLiteral("Text");
    return QString::number(section - 1, 16).toUpper();
}

// ---- the window ----

BufferWindow::BufferWindow(Flasher &f, QWidget *parent) : QWidget(parent, Qt::Window), f_(f)
{
    named(this, QStringLiteral("BufferView"));
    setWindowTitle(QStringLiteral("Buffer View"));
    auto *layout = new QVBoxLayout(this);
    createTools(layout);
    const int byteWidth = createTable(layout);
    createDifferences(layout);
    resize(table_->columnWidth(0) + 16 * byteWidth + table_->columnWidth(BufferModel::kAsciiColumn) + 48, 560);
    // Filled by the refresh that precedes every show.
}

// The range and the block marks, then go-to and find.
void BufferWindow::createTools(QVBoxLayout *layout)
{
    auto *top = new QHBoxLayout;
    range_ = named(new QLabel(this), QStringLiteral("viewRange"));
    range_->setTextFormat(Qt::PlainText);
    top->addWidget(range_, 1);
    for (int b = 0; b < 4; ++b) {
        QLabel *box = named(new QLabel(QString::number(b + 1), this), QStringLiteral("viewBlock%1").arg(b + 1));
        box->setAlignment(Qt::AlignCenter);
        box->setFixedSize(36, 20);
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

// The bytes; gives the width of a byte column.
int BufferWindow::createTable(QVBoxLayout *layout)
{
    model_ = new BufferModel(f_, this);
    table_ = named(new QTableView(this), QStringLiteral("viewTable"));
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Fixed sizes: the view never measures 65536 rows.
    const QFontMetrics fm(table_->font());
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setMinimumSectionSize(8);
    const int byteWidth = fm.horizontalAdvance(QStringLiteral("00")) + 8;
    table_->horizontalHeader()->setDefaultSectionSize(byteWidth);
    table_->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("000000")) + 12);
    table_->setColumnWidth(BufferModel::kAsciiColumn, fm.horizontalAdvance(QString(16, QLatin1Char('M'))) + 12);
    table_->setShowGrid(false);
    layout->addWidget(table_, 1);
    return byteWidth;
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
        const auto &list = f_.differences.list();
        if (row >= 0 && size_t(row) < list.size())
            select(list[size_t(row)].address);
    });
}

void BufferWindow::refresh()
{
    model_->refresh();
    const int32_t start = model_->start();
    const int32_t length = model_->length();
    const int32_t index = f_.bankSel.bankIndex();
    const QStringList &items = f_.ctl.value(Ctl::ComboBank).items;
    const QString name = index >= 0 && index < items.size() ? items.at(index) : QString();
    range_->setText(length > 0 ? hex6(start) + QStringLiteral(" to ") + hex6(start + length - 1) +
                                     QStringLiteral("   ") + name
                               : QStringLiteral("No bank selected"));
    paintBlocks();
    followControls();
    if (diffSerial_ != f_.differences.serial())
        showDifferences();
}

void BufferWindow::followControls()
{
    compare_->setEnabled(f_.ctl.enabled(Ctl::read));
}

void BufferWindow::paintBlocks()
{
    for (int b = 0; b < 4; ++b) {
        const int32_t state = f_.bankView[size_t(b)][0];
        QLabel *box = blocks_[size_t(b)];
        const int32_t color = state >= 1 && state <= 4 ? f_.bankView[size_t(b)][size_t(state)] : 0xFFFFFF;
        QPalette p = box->palette();
        p.setColor(QPalette::Window, colorFromBgr(uint32_t(color)));
        p.setColor(QPalette::WindowText, state >= boxEmptyMarked ? Qt::white : Qt::black);
        box->setPalette(p);
        const QString words = blockAccessibleName(b + 1, state);
        if (box->accessibleName() != words)
            box->setAccessibleName(words);
        box->setToolTip(words);
    }
}

void BufferWindow::showDifferences()
{
    diffSerial_ = f_.differences.serial();
    const app::Differences &d = f_.differences;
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
    for (size_t i = 0; i < total; ++i) {
        const app::Difference &x = d.list()[i];
        stopped += !x.agreedLater;
        if (i >= listed)
            continue;
        QString line = hex6(x.address) + QStringLiteral("   expected 0x") + hex2(x.expected) +
                       QStringLiteral("   read 0x") + hex2(x.actual);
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

void BufferWindow::select(int32_t address)
{
    const QModelIndex i = model_->indexOf(address);
    if (!i.isValid())
        return;
    table_->setCurrentIndex(i);
    table_->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

int32_t BufferWindow::currentAddress() const
{
    const QModelIndex i = table_->currentIndex();
    return i.isValid() ? model_->addressOf(i) : model_->start() - 1;
}

bool BufferWindow::goTo(const QString &address)
{
    const std::optional<uint64_t> a = parseHexNumber(address.trimmed(), 16);
    if (!a || *a > 0x7FFFFFFF || !model_->indexOf(int32_t(*a)).isValid()) {
        note_->setText(QStringLiteral("'") + address + QStringLiteral("' is not an address of the range"));
        return false;
    }
    select(int32_t(*a));
    note_->setText(hex6(int64_t(*a)));
    return true;
}

bool BufferWindow::find(const QString &bytes)
{
    const std::optional<std::vector<uint8_t>> want = parseBytes(bytes);
    if (!want) {
        note_->setText(QStringLiteral("'") + bytes + QStringLiteral("' is not a byte sequence in hex"));
        return false;
    }
    const int32_t start = model_->start();
    const int32_t length = model_->length();
    const uint8_t *first = f_.flashBuf.data() + start;
    const uint8_t *last = first + length;
    const int32_t from = std::clamp(currentAddress() + 1 - start, 0, length);
    const uint8_t *hit = std::search(first + from, last, want->begin(), want->end());
    if (hit == last)
        hit = std::search(first, last, want->begin(), want->end());   // wrap round
    if (hit == last) {
        note_->setText(QStringLiteral("not found"));
        return false;
    }
    const int32_t address = start + int32_t(hit - first);
    select(address);
    note_->setText(QStringLiteral("found at ") + hex6(address));
    return true;
}

bool BufferWindow::nextDifference(bool forward)
{
    const auto &list = f_.differences.list();
    const int32_t here = currentAddress();
    // The list is in address order: the first one after the cell, or the last one before it.
    const auto byAddress = [](const app::Difference &d, int32_t a) { return d.address < a; };
    auto it = std::lower_bound(list.begin(), list.end(), forward ? here + 1 : here, byAddress);
    if (!forward)
        it = it == list.begin() ? list.end() : it - 1;
    if (it == list.end() || !model_->indexOf(it->address).isValid()) {
        note_->setText(forward ? QStringLiteral("no further difference") : QStringLiteral("no earlier difference"));
        return false;
    }
    const int pick = int(it - list.begin());
    diffList_->setCurrentRow(pick < diffList_->count() ? pick : -1);
    select(it->address);
    note_->setText(hex6(it->address));
    return true;
}

} // namespace zelno::ui
